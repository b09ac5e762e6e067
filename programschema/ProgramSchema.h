#pragma once

// Registers the tables of every subsystem with the schema, in creation order. The main program
// calls it at start-up and the database installer before it creates a database, so both always
// create the same tables. A subsystem with tables of its own adds its registration here.
void registerProgramSchema();
