#pragma once
#include "LookupQuery.h"

#include <QString>

// The lookups over users and groups that other windows open.
namespace UserLookups {

// Every user who is not a student (the third place of the user's type code is not "1"), by
// number: columns UserNo and LoginName. The builder pickers of questions, libraries and papers.
LookupQuery nonStudents();

// Every grade (type code "100000000") but the group `exceptGroupNo` ("" leaves none out), by
// number: columns GroupNo and GroupName. The grade picker of a class.
LookupQuery grades(const QString &exceptGroupNo);

} // namespace UserLookups
