#pragma once
#include "RecordBase.h"

// The paper header table t_TestPaper as a record reads it: one row a paper, numbered by
// TestPaperNo, listed in number order, each row with its GUID. The caller lists the columns it
// reads and how it binds them; messageGroup is the window whose texts its checks use.
RecordBase::Definition paperHeaderDefinition(const QString &messageGroup);
