/*
 * Fills in the fixed parts of the paper header's record definition; only the message group varies.
 */
#include "PaperHeaderTable.h"

RecordBase::Definition paperHeaderDefinition(const QString &messageGroup)
{
    RecordBase::Definition d;
    d.table = QStringLiteral("t_TestPaper");
    d.messageGroup = messageGroup;
    d.orderBy = QStringLiteral("TestPaperNo");
    d.guidColumn = QStringLiteral("GUID");
    return d;
}
