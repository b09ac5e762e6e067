#pragma once

// Registers the foundation's own tables (t_Sequence, t_AllPicture) with the schema. Called at
// start-up before the first connection opens; safe to call again.
//
// A subsystem that numbers a table adds that table's counter row among the seeds of the table
// itself, for instance:
//   INSERT INTO t_Sequence (TableName, MaximumCode, BeforeCode) VALUES ('t_QuestionType', 0, '0000')
void registerFoundationSchema();
