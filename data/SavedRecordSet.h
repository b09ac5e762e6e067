#pragma once
#include <QByteArray>
#include <QString>

class RowSet;

// Record sets saved to a file: the XML persistence form of the data-access layer the remote
// configuration (`Config.db`) and the update packages' file lists (`UpdateList.db`) are written in.
//
//   <xml xmlns:s="uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882" xmlns:dt="uuid:C2F41010-65B3-11d1-A29F-00AA00C14882"
//        xmlns:rs="urn:schemas-microsoft-com:rowset" xmlns:z="#RowsetSchema">
//     <s:Schema id="RowsetSchema">
//       <s:ElementType name="row" content="eltOnly">
//         <s:AttributeType name="SysVersion" rs:number="1" rs:nullable="true">
//           <s:datatype dt:type="string" dt:maxLength="20"/>
//         </s:AttributeType>
//         ...
//       </s:ElementType>
//     </s:Schema>
//     <rs:data>
//       <z:row SysVersion="1.2.0" .../>
//     </rs:data>
//   </xml>
//
// One attribute type per field, in field order (`rs:number` when given, else document order); an
// attribute type may carry the real field name in `rs:name` when `name` is only an XML-safe alias.
// A row's attribute that is absent is a null. Rows with pending changes (`rs:insert`, `rs:update`)
// are read with their current values; rows under `rs:delete` are left out. The binary form of
// saved record sets is not supported and is refused with a clear message.
//
// Reading gives a fabricated RowSet (fields appended, then rows loaded), positioned on the first
// row, that any code reads like a record set from the database:
//
//     RowSet config;
//     SavedRecordSet::open(programFolder + "/Config.db", config);   // raises DbError
//     if (config.recordCount() > 0)
//         version = config.value("SysVersion").toString().trimmed();
//
// Field types: string/wstring/char -> QString, i1..i8/ui1..ui8/int -> integers, r4/r8/float and
// number (decimal, numeric, currency) -> double, boolean -> bool, dateTime/date/time -> QDateTime/
// QDate/QTime, bin.hex/bin.base64 -> QByteArray, uuid -> QString. Unknown types read as text.
//
// Every failure (missing or unreadable file, binary form, malformed XML, a row value that does not
// fit its field's type) raises DbError::Other with source "SavedRecordSet" and a Chinese
// description naming the file; the target RowSet is left closed then.
namespace SavedRecordSet {

// Reads the saved record set in `path` into `rows` (closed first).
void open(const QString &path, RowSet &rows);
// The same from bytes already in memory; `name` only names the source in messages.
void read(const QByteArray &data, RowSet &rows, const QString &name = QString());

// Writes the visible rows of `rows` (in view order) with its fields. The file is replaced as a
// whole (written to a temporary name first), so a failed save leaves the old file intact.
void save(const RowSet &rows, const QString &path);
QByteArray toXml(const RowSet &rows);

} // namespace SavedRecordSet
