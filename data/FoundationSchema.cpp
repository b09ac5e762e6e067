#include "FoundationSchema.h"

#include "Schema.h"

void registerFoundationSchema()
{
    // t_Sequence: one counter row per numbered table. The counter never goes below zero, so -1 can
    // only mean "not readable".
    // t_AllPicture: names are the cache file names, stored trimmed and unique, and a stored
    // picture always has bytes.
    Schema::registerModule(
        QStringLiteral("foundation"), 0,
        {
            {QStringLiteral("t_Sequence"),
             QStringLiteral("CREATE TABLE t_Sequence ("
                            "TableName {VARCHAR(50)} NOT NULL PRIMARY KEY, "
                            "MaximumCode {INT} NOT NULL DEFAULT 0 CHECK (MaximumCode >= 0), "
                            "BeforeCode {VARCHAR(20)})"),
             {},
             {}},
            {QStringLiteral("t_AllPicture"),
             QStringLiteral("CREATE TABLE t_AllPicture ("
                            "PictureName {VARCHAR(255)} NOT NULL PRIMARY KEY "
                            "CHECK (PictureName <> '' AND PictureName = Trim(PictureName)), "
                            "PictureData {BLOB} NOT NULL)"),
             {},
             {}},
        });
}
