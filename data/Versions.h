#pragma once
#include <QString>

// Program versions such as "1.10.0": compared part by part as numbers, so 1.10.0 is newer than
// 1.9.0 and 1.2 equals 1.2.0. Each part counts by its leading number (0 when it has none); missing
// parts count as 0.
namespace Versions {

// -1, 0 or 1 as a is older than, equal to or newer than b.
int compare(const QString &a, const QString &b);
// The same over the first `parts` parts only (major, minor, revision: 3).
int compare(const QString &a, const QString &b, int parts);

// The product version the main program's executable carries in its version record, as
// "major.minor.revision"; "0.0.0" when the file has no record (it is then offered every update),
// an empty text when the file cannot be read.
QString productVersion(const QString &executable);

// The marker that starts the version record inside an executable; the record is the marker
// followed by the version text and a NUL.
constexpr char kRecordMarker[] = "\x01QuorinProductVersion=";

} // namespace Versions
