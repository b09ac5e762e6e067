#pragma once

// Registers the test-paper tables with the schema: t_TestPaper (one row per paper, numbered through
// its t_Sequence row "t_TestPaper"), t_TestPaperDetail (one row per question placed in a paper) and
// t_Examine (written by the outside exam application; this program only reads it, but a new
// database gets the table so the examined test always has something to read).
// Called at start-up before the first connection opens; safe to call again.
void registerTestPapersSchema();
