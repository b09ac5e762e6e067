#pragma once

// Registers the catalogue tables with the schema: knowledge points (t_Knowledge), abilities
// (t_Ability) and phrases (t_Phrase), each with its numbering row in t_Sequence. Numbers and names
// are unique per table, compared without regard to case. Safe to call again.
void registerCatalogueSchema();
