/*
 * Reads and writes a RowSet as an XML recordset: a schema that lists the fields, followed by one
 * element per row with the values as attributes. Reading parses the whole document into memory,
 * converts the values to their fields' types, puts the fields in order and only then opens and
 * fills the row set; a failure before that raises DbError and leaves it closed. Writing goes
 * through toXml, whose type names are ones the reader maps back, and save replaces the target file
 * in one step.
 */
#include "SavedRecordSet.h"
#include "DbError.h"
#include "RowSet.h"
#include "RowSetExpression.h"
#include "MessageSource.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cctype>
#include <numeric>
#include <optional>

namespace {

const char *kSource = "SavedRecordSet";
// The rs and dt attributes are matched by these URIs, so a document may use other prefixes. kNsRow
// refers to the id that toXml gives the schema element.
const QString kNsSchema = QStringLiteral("uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882");
const QString kNsDataType = QStringLiteral("uuid:C2F41010-65B3-11d1-A29F-00AA00C14882");
const QString kNsRowset = QStringLiteral("urn:schemas-microsoft-com:rowset");
const QString kNsRow = QStringLiteral("#RowsetSchema");

DbError fail(const QString &name, const QString &what)
{
    const QString where = name.isEmpty() ? QString() : QStringLiteral("“%1”").arg(name);
    return DbError(DbError::Other, QString::fromLatin1(kSource),
                   MessageSource::sharedText(QStringLiteral("SavedRowSetFormatError")).arg(where, what));
}

enum class Kind { Text, Int, Int64, Double, Bool, DateTime, Date, Time, Binary, Base64 };

// Two names, because a field name such as "Unit Price" cannot be an XML attribute name and then
// travels in rs:name.
struct Column {
    QString xmlName;   // the attribute name on the rows
    QString name;      // the field name
    int number = 0;    // rs:number, 0 when absent
    Kind kind = Kind::Text;
    int width = 0;
};

// Types are compared in lower case, so "dateTime" is recognised too. An unknown or missing type
// gives Text, which accepts whatever the row holds.
Kind kindOf(QString type, const QString &dbType)
{
    type = type.toLower();
    if (type == "i1" || type == "i2" || type == "i4" || type == "int" || type == "ui1" || type == "ui2")
        return Kind::Int;
    // ui4 reaches 4294967295, beyond a 32-bit int, so it goes with the 64-bit types; ui2 ends at
    // 65535 and fits an int.
    if (type == "i8" || type == "ui4" || type == "ui8")
        return Kind::Int64;
    if (type == "r4" || type == "r8" || type == "float" || type == "number" || type == "fixed.14.4")
        return Kind::Double;
    if (type == "boolean")
        return Kind::Bool;
    if (type == "datetime" || type == "datetime.tz")
        return Kind::DateTime;
    if (type == "date")
        return Kind::Date;
    if (type == "time" || type == "time.tz")
        return Kind::Time;
    if (type == "bin.hex")
        return Kind::Binary;
    if (type == "bin.base64")
        return Kind::Base64;
    Q_UNUSED(dbType);
    return Kind::Text;
}

QMetaType metaTypeOf(Kind k)
{
    switch (k) {
    case Kind::Int: return QMetaType(QMetaType::Int);
    case Kind::Int64: return QMetaType(QMetaType::LongLong);
    case Kind::Double: return QMetaType(QMetaType::Double);
    case Kind::Bool: return QMetaType(QMetaType::Bool);
    case Kind::DateTime: return QMetaType(QMetaType::QDateTime);
    case Kind::Date: return QMetaType(QMetaType::QDate);
    case Kind::Time: return QMetaType(QMetaType::QTime);
    case Kind::Binary:
    case Kind::Base64: return QMetaType(QMetaType::QByteArray);
    case Kind::Text: break;
    }
    return QMetaType(QMetaType::QString);
}

// The value of one row attribute in its field's type; nullopt when the text does not fit.
std::optional<QVariant> convert(const QString &text, Kind kind)
{
    bool ok = true;
    // Text is kept as it stands, blanks included; the other kinds are trimmed first. An empty
    // attribute is therefore a valid text, but no number and no date.
    switch (kind) {
    case Kind::Text:
        return QVariant(text);
    case Kind::Int: {
        const int v = text.trimmed().toInt(&ok);
        return ok ? std::optional<QVariant>(v) : std::nullopt;
    }
    case Kind::Int64: {
        const qlonglong v = text.trimmed().toLongLong(&ok);
        return ok ? std::optional<QVariant>(v) : std::nullopt;
    }
    case Kind::Double: {
        const double v = text.trimmed().toDouble(&ok);
        return ok ? std::optional<QVariant>(v) : std::nullopt;
    }
    case Kind::Bool: {
        const QString t = text.trimmed().toLower();
        if (t == "1" || t == "true" || t == "-1")
            return QVariant(true);
        if (t == "0" || t == "false")
            return QVariant(false);
        return std::nullopt;
    }
    case Kind::DateTime: {
        QDateTime v = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
        if (!v.isValid())
            v = QDateTime::fromString(text.trimmed(), Qt::ISODate);
        return v.isValid() ? std::optional<QVariant>(v) : std::nullopt;
    }
    case Kind::Date: {
        // Cut to the date part: "2024-03-05T00:00:00" is read as 2024-03-05.
        const QDate v = QDate::fromString(text.trimmed().left(10), Qt::ISODate);
        return v.isValid() ? std::optional<QVariant>(v) : std::nullopt;
    }
    case Kind::Time: {
        const QTime v = QTime::fromString(text.trimmed(), Qt::ISODateWithMs);
        return v.isValid() ? std::optional<QVariant>(v) : std::nullopt;
    }
    case Kind::Binary: {
        const QByteArray t = text.trimmed().toLatin1();
        // fromHex skips characters that are no hex digits and would return bytes all the same, so
        // length and digits are checked here: "0A1" has three digits and is refused.
        if (t.size() % 2 != 0)
            return std::nullopt;
        for (char c : t)
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return std::nullopt;
        return QVariant(QByteArray::fromHex(t));
    }
    case Kind::Base64: {
        auto r = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        return r ? std::optional<QVariant>(QVariant(*r)) : std::nullopt;
    }
    }
    return std::nullopt;
}

// Reads the schema's attribute types; the reader stands on <s:Schema>, and ends on its end.
void readSchema(QXmlStreamReader &xml, QList<Column> &columns, QString &rowElement, const QString &name)
{
    // Points at the latest AttributeType, the one a following datatype element belongs to. It is
    // set anew after each append, which may move the list's elements.
    Column *current = nullptr;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == u"Schema")
            return;
        if (!xml.isStartElement())
            continue;
        const auto a = xml.attributes();
        if (xml.name() == u"ElementType") {
            // The first ElementType with a name decides what the row elements are called; later
            // ones do not change it.
            if (rowElement.isEmpty())
                rowElement = a.value("name").toString();
        } else if (xml.name() == u"AttributeType") {
            Column c;
            c.xmlName = a.value("name").toString();
            c.name = a.hasAttribute(kNsRowset, "name") ? a.value(kNsRowset, "name").toString() : c.xmlName;
            c.number = a.value(kNsRowset, "number").toInt();
            if (a.hasAttribute(kNsDataType, "type"))
                c.kind = kindOf(a.value(kNsDataType, "type").toString(), QString());
            if (c.xmlName.isEmpty())
                throw fail(name, MessageSource::sharedText(QStringLiteral("SavedRowSetFieldUnnamed")));
            // Attribute names are compared exactly, as in XML, but field names in any case: fields
            // "Id" and "ID" are refused.
            for (const Column &o : columns)
                if (o.xmlName == c.xmlName || o.name.compare(c.name, Qt::CaseInsensitive) == 0)
                    throw fail(name, MessageSource::sharedText(QStringLiteral("SavedRowSetFieldRepeated")).arg(c.name));
            columns.append(c);
            current = &columns.last();
        } else if (xml.name() == u"datatype" && current) {
            // Overrides a type given on the AttributeType itself. A missing maxLength gives a
            // width of 0.
            current->kind = kindOf(a.value(kNsDataType, "type").toString(),
                                   a.value(kNsRowset, "dbtype").toString());
            current->width = a.value(kNsDataType, "maxLength").toInt();
        }
    }
}

} // namespace

namespace SavedRecordSet {

void read(const QByteArray &data, RowSet &rows, const QString &name)
{
    // Closed before anything can fail, so that after an error the caller does not find the rows of
    // an earlier read.
    rows.close();

    // The binary form starts with its own header; the XML form with "<" (after a byte-order mark
    // and blanks at most).
    qsizetype start = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (start < data.size() && std::isspace(static_cast<unsigned char>(data.at(start))))
        ++start;
    if (start >= data.size())
        throw fail(name, MessageSource::sharedText(QStringLiteral("SavedRowSetFileEmpty")));
    if (data.at(start) != '<')
        throw fail(name, MessageSource::sharedText(QStringLiteral("SavedRowSetXmlOnly")));

    QXmlStreamReader xml(data);
    QList<Column> columns;
    QString rowElement;
    bool sawRoot = false, sawSchema = false, sawData = false;
    std::vector<QVector<QVariant>> loaded;
    // Above 0 while inside a delete or original element. In an update block the row under original
    // holds the former values, so only the row beside it is loaded; deleted rows are left out.
    // Rows in other wrappers are taken.
    int deleteDepth = 0, originalDepth = 0;

    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (!sawRoot) {
                if (xml.name() != u"xml")
                    throw fail(name, MessageSource::sharedText(QStringLiteral("SavedRowSetRootNotXml")));
                sawRoot = true;
                continue;
            }
            // Only the first schema before the data counts. readSchema consumes it up to its end
            // tag, so its elements do not show up in this loop.
            if (xml.name() == u"Schema" && !sawSchema && !sawData) {
                sawSchema = true;
                readSchema(xml, columns, rowElement, name);
                if (columns.isEmpty())
                    throw fail(name, MessageSource::sharedText(QStringLiteral("SavedRowSetNoFields")));
                continue;
            }
            if (xml.name() == u"data" && xml.namespaceUri() == kNsRowset) {
                if (!sawSchema)
                    throw fail(name, MessageSource::sharedText(QStringLiteral("SavedRowSetNoSchema")));
                sawData = true;
                continue;
            }
            if (!sawData)
                continue;
            if (xml.name() == u"delete")
                ++deleteDepth;
            else if (xml.name() == u"original")
                ++originalDepth;
            else if (xml.name() == (rowElement.isEmpty() ? QStringLiteral("row") : rowElement)
                     && deleteDepth == 0 && originalDepth == 0) {
                QVector<QVariant> values(columns.size());
                const auto attrs = xml.attributes();
                for (int i = 0; i < columns.size(); ++i) {
                    const Column &c = columns.at(i);
                    QStringView v;
                    bool present = false;
                    for (const auto &at : attrs)
                        if (at.namespaceUri().isEmpty() && at.name() == c.xmlName) {
                            v = at.value();
                            present = true;
                            break;
                        }
                    if (!present) {
                        // A missing attribute means null, and the null keeps the field's type.
                        // toXml relies on this by leaving nulls out.
                        values[i] = QVariant(metaTypeOf(c.kind));
                        continue;
                    }
                    auto value = convert(v.toString(), c.kind);
                    if (!value)
                        throw fail(name, MessageSource::sharedText(QStringLiteral("SavedRowSetValueMismatch"))
                                             .arg(loaded.size() + 1).arg(c.name, v.toString()));
                    values[i] = *value;
                }
                loaded.push_back(std::move(values));
            }
        } else if (xml.isEndElement() && sawData) {
            if (xml.name() == u"delete")
                --deleteDepth;
            else if (xml.name() == u"original")
                --originalDepth;
        }
    }
    // A malformed document ends the loop early, so this comes before the schema check, which could
    // otherwise report the schema as missing.
    if (xml.hasError())
        throw fail(name, MessageSource::sharedText(QStringLiteral("SavedRowSetXmlError")).arg(xml.lineNumber()).arg(xml.errorString()));
    if (!sawRoot || !sawSchema)
        throw fail(name, MessageSource::sharedText(QStringLiteral("SavedRowSetNoSchema")));

    // Field order: rs:number where every field has one, else document order.
    bool numbered = std::all_of(columns.begin(), columns.end(), [](const Column &c) { return c.number > 0; });
    // order[i] is the document position of the field that goes to place i: numbers 3, 1, 2 give
    // {1, 2, 0}. Equal numbers keep document order through the stable sort.
    QList<int> order(columns.size());
    std::iota(order.begin(), order.end(), 0);
    if (numbered)
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return columns.at(a).number < columns.at(b).number; });

    QList<RowSet::Field> fields;
    for (int i : order)
        fields.append(RowSet::Field{columns.at(i).name, metaTypeOf(columns.at(i).kind), columns.at(i).width});
    for (auto &row : loaded) {
        // The values are rearranged like the fields. Each position occurs once in order, so each
        // value is moved out of the old row once.
        QVector<QVariant> ordered(columns.size());
        for (int i = 0; i < order.size(); ++i)
            ordered[i] = std::move(row[order.at(i)]);
        row = std::move(ordered);
    }
    // Opened only now, with parsing and conversion done, so a bad value in the last row cannot
    // leave a half-filled row set.
    rows.open(fields);
    rows.reserveRows(qsizetype(loaded.size()));
    for (auto &row : loaded)
        rows.appendLoadedRow(std::move(row));
    rows.finishLoad();
}

void open(const QString &path, RowSet &rows)
{
    // Closed here as well, since read is not reached when the file cannot be opened.
    rows.close();
    QFile f(path);
    const QString name = QFileInfo(path).fileName();
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(DbError::Other, QString::fromLatin1(kSource),
                      MessageSource::sharedText(QStringLiteral("SavedRowSetCannotOpen")).arg(name, f.errorString()));
    read(f.readAll(), rows, name);
}

} // namespace SavedRecordSet

namespace {

// "Unit Price" fails at the blank and "2nd" at its first digit. Names starting with "xml", in any
// case, are reserved by the XML standard.
bool isXmlName(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        const bool letter = c.isLetter() || c == u'_';
        if (i == 0 ? !letter : !(letter || c.isDigit() || c == u'-' || c == u'.'))
            return false;
    }
    return !s.startsWith(QStringLiteral("xml"), Qt::CaseInsensitive);
}

struct TypeName {
    const char *type;
    const char *dbType;   // nullptr when none
};

// kindOf reads these names back to a matching kind, "string" by falling through to Text. Unsigned
// int goes out as i8, since it can exceed a signed 32-bit int. Several types share a name, so a
// float field comes back as a double.
TypeName typeNameOf(const QMetaType &t)
{
    switch (t.id()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return {"int", nullptr};
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong: return {"i8", nullptr};
    case QMetaType::Double:
    case QMetaType::Float: return {"float", nullptr};
    case QMetaType::Bool: return {"boolean", nullptr};
    case QMetaType::QDateTime: return {"dateTime", "variantdate"};
    case QMetaType::QDate: return {"date", nullptr};
    case QMetaType::QTime: return {"time", nullptr};
    case QMetaType::QByteArray: return {"bin.hex", nullptr};
    default: return {"string", nullptr};
    }
}

QString textOf(const QVariant &v, const QMetaType &t)
{
    switch (t.id()) {
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    // 17 significant digits bring a double back to the same value: 0.1 is written as
    // 0.10000000000000001.
    case QMetaType::Float: return QString::number(v.toDouble(), 'g', 17);
    // "2024-03-05T14:30:00" is exactly 19 characters, so the cut drops a trailing zone such as Z
    // or +02:00, and the reader takes the value as local time. This format writes no fractions of
    // a second.
    case QMetaType::QDateTime: return v.toDateTime().toString(Qt::ISODate).left(19);
    case QMetaType::QDate: return v.toDate().toString(Qt::ISODate);
    case QMetaType::QTime: return v.toTime().toString(Qt::ISODate);
    case QMetaType::QByteArray: return QString::fromLatin1(v.toByteArray().toHex());
    default: return v.toString();
    }
}

} // namespace

namespace SavedRecordSet {

QByteArray toXml(const RowSet &rows)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    // Written before the root element, the declarations go onto it and hold for everything below.
    // The rs prefix must keep its spelling, as "rs:rowbase" further down carries it inside a
    // value.
    xml.writeNamespace(kNsSchema, "s");
    xml.writeNamespace(kNsDataType, "dt");
    xml.writeNamespace(kNsRowset, "rs");
    xml.writeNamespace(kNsRow, "z");
    xml.writeStartElement("xml");
    xml.writeStartElement(kNsSchema, "Schema");
    xml.writeAttribute("id", "RowsetSchema");
    xml.writeStartElement(kNsSchema, "ElementType");
    xml.writeAttribute("name", "row");
    xml.writeAttribute("content", "eltOnly");

    QStringList xmlNames;
    for (int i = 0; i < rows.fieldCount(); ++i) {
        const RowSet::Field &f = rows.field(i);
        // A name unfit for an attribute is replaced by one made from its index, and the real one
        // goes into rs:name: field 3 "Unit Price" becomes c3. xmlNames keeps the choice for the
        // rows.
        const QString xmlName = isXmlName(f.name) ? f.name : QStringLiteral("c%1").arg(i);
        xmlNames.append(xmlName);
        xml.writeStartElement(kNsSchema, "AttributeType");
        xml.writeAttribute("name", xmlName);
        if (xmlName != f.name)
            xml.writeAttribute(kNsRowset, "name", f.name);
        // Counted from 1, because read takes 0 as no number and would then fall back to document
        // order.
        xml.writeAttribute(kNsRowset, "number", QString::number(i + 1));
        xml.writeAttribute(kNsRowset, "nullable", "true");
        // The attributes that follow belong to this empty element until the next element or end
        // tag is written. It needs no end call of its own.
        xml.writeEmptyElement(kNsSchema, "datatype");
        const TypeName tn = typeNameOf(f.type);
        xml.writeAttribute(kNsDataType, "type", QString::fromLatin1(tn.type));
        if (tn.dbType)
            xml.writeAttribute(kNsRowset, "dbtype", QString::fromLatin1(tn.dbType));
        if (f.width > 0)
            xml.writeAttribute(kNsDataType, "maxLength", QString::number(f.width));
        xml.writeEndElement(); // AttributeType
    }
    xml.writeEmptyElement(kNsSchema, "extends");
    xml.writeAttribute("type", "rs:rowbase");
    xml.writeEndElement(); // ElementType
    xml.writeEndElement(); // Schema

    xml.writeStartElement(kNsRowset, "data");
    for (int r = 0; r < rows.recordCount(); ++r) {
        xml.writeEmptyElement(kNsRow, "row");
        for (int i = 0; i < rows.fieldCount(); ++i) {
            const QVariant &v = rows.valueAt(r, i);
            // Left out rather than written empty: an empty attribute would come back as an empty
            // text, or fail to convert in a number field.
            if (RowSetExpression::isNullValue(v))
                continue;
            xml.writeAttribute(xmlNames.at(i), textOf(v, rows.field(i).type));
        }
    }
    xml.writeEndElement(); // data
    xml.writeEndElement(); // xml
    xml.writeEndDocument();
    return out;
}

void save(const RowSet &rows, const QString &path)
{
    // Built in full before the file is opened, so the target is not involved until the data is
    // complete.
    const QByteArray data = toXml(rows);
    QSaveFile f(path);
    // QSaveFile writes to a temporary file and replaces the target on commit. The tests run in
    // order: after a failed or short write commit is not reached, and the previous file stays as
    // it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
        throw DbError(DbError::Other, QString::fromLatin1(kSource),
                      MessageSource::sharedText(QStringLiteral("SavedRowSetCannotSave")).arg(QFileInfo(path).fileName(), f.errorString()));
}

} // namespace SavedRecordSet
