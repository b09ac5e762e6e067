#include "QuestionParts.h"

QuestionParts g_QuestionParts;
