// Saved record sets: reading files in the persisted XML form, writing them back, refusing what
// cannot be read.
#include "DbError.h"
#include "RowSet.h"
#include "SavedRecordSet.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A remote configuration as the data-access layer writes it: single quotes, tabs, a field whose
// XML name is an alias, a null (absent attribute), typed fields and pending changes.
const char *kConfig = R"(<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'
	xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'
	xmlns:rs='urn:schemas-microsoft-com:rowset'
	xmlns:z='#RowsetSchema'>
<s:Schema id='RowsetSchema'>
	<s:ElementType name='row' content='eltOnly' rs:updatable='true'>
		<s:AttributeType name='SysVersion' rs:number='1' rs:nullable='true' rs:write='true'>
			<s:datatype dt:type='string' dt:maxLength='20'/>
		</s:AttributeType>
		<s:AttributeType name='ShowTopAds' rs:number='2' rs:write='true'>
			<s:datatype dt:type='boolean' dt:maxLength='2' rs:fixedlength='true'/>
		</s:AttributeType>
		<s:AttributeType name='c2' rs:name='Display Name' rs:number='3' rs:nullable='true'>
			<s:datatype dt:type='string' dt:maxLength='50'/>
		</s:AttributeType>
		<s:AttributeType name='Size' rs:number='4' rs:nullable='true'>
			<s:datatype dt:type='int' dt:maxLength='4'/>
		</s:AttributeType>
		<s:AttributeType name='Made' rs:number='5' rs:nullable='true'>
			<s:datatype dt:type='dateTime' rs:dbtype='variantdate' dt:maxLength='16'/>
		</s:AttributeType>
		<s:extends type='rs:rowbase'/>
	</s:ElementType>
</s:Schema>
<rs:data>
	<z:row SysVersion='1.2.0' ShowTopAds='True' c2='题库 &amp; &apos;试卷&apos;' Size='42' Made='2024-03-01T08:30:00'/>
	<z:row ShowTopAds='0' Size='-7'/>
	<rs:insert>
		<z:row SysVersion='3' ShowTopAds='1'/>
	</rs:insert>
	<rs:update>
		<z:row SysVersion='new'/>
		<rs:original><z:row SysVersion='old' ShowTopAds='0'/></rs:original>
	</rs:update>
	<rs:delete>
		<z:row SysVersion='gone' ShowTopAds='0'/>
	</rs:delete>
</rs:data>
</xml>
)";

} // namespace

// Reads kConfig once and checks the schema first, then the rows. The ASSERT lines guard the rest:
// with the wrong field or row count, the later lookups would test nothing useful.
TEST(SavedRecordSet, ReadsThePersistedForm)
{
    RowSet rs;
    SavedRecordSet::read(kConfig, rs, "Config.db");
    ASSERT_TRUE(rs.isOpen());
    ASSERT_EQ(rs.fieldCount(), 5);
    // The third field is c2 in the XML, but its rs:name gives the name callers use; the rows still
    // store it under c2.
    EXPECT_EQ(rs.field(2).name, "Display Name");
    // The width comes from dt:maxLength, here 20 for SysVersion.
    EXPECT_EQ(rs.field(0).width, 20);
    EXPECT_EQ(rs.field(1).type.id(), QMetaType::Bool);
    // two saved rows, one inserted, one updated (its current values); the deleted row is left out
    ASSERT_EQ(rs.recordCount(), 4);
    // Reading leaves the set on its first row, so the value() calls below need no move before
    // them.
    EXPECT_EQ(rs.currentRow(), 0);
    // The lower-case name finds SysVersion, so field lookup must ignore case.
    EXPECT_EQ(rs.value("sysversion").toString(), "1.2.0");
    // Booleans come in two spellings: this row holds 'True', the next one '0'.
    EXPECT_EQ(rs.value("ShowTopAds").toBool(), true);
    EXPECT_EQ(rs.value("Display Name").toString(), QStringLiteral("题库 & '试卷'"));
    EXPECT_EQ(rs.value("Size").toInt(), 42);
    EXPECT_EQ(rs.value("Made").toDateTime(), QDateTime(QDate(2024, 3, 1), QTime(8, 30)));
    rs.moveNext();
    // The second row has no SysVersion attribute, and that absence is what reads as null.
    EXPECT_TRUE(rs.value("SysVersion").isNull());
    EXPECT_FALSE(rs.value("ShowTopAds").toBool());
    EXPECT_EQ(rs.value("Size").toInt(), -7);
    EXPECT_TRUE(rs.value("Made").isNull());
    // Row 2 comes from rs:insert. Row 3 is the outer row of rs:update, so it gives "new" and not
    // the "old" kept under rs:original.
    EXPECT_EQ(rs.valueAt(2, 0).toString(), "3");
    EXPECT_EQ(rs.valueAt(3, 0).toString(), "new");
}

// Round trip through a real file: whatever names, types, widths, nulls and values the first set
// holds, the second must show the same.
TEST(SavedRecordSet, WritesWhatItReadsBack)
{
    RowSet rs;
    rs.appendField("Dest", QMetaType(QMetaType::QString), 255);
    rs.appendField("FileName");
    rs.appendField("FileType", QMetaType(QMetaType::Int));
    rs.appendField("Ratio", QMetaType(QMetaType::Double));
    rs.appendField("On", QMetaType(QMetaType::Bool));
    rs.appendField("Data", QMetaType(QMetaType::QByteArray));
    rs.appendField(QStringLiteral("带 空格 的名"));   // not an XML name: written under an alias
    rs.appendField("xmlKind");                       // reserved prefix: alias as well
    rs.open();
    struct R { QVariant dest, name, type, ratio, on, data, spaced, kind; };
    // The first row has a backslash, non-ASCII text and raw bytes; the explicit length 2 keeps the
    // leading zero byte. The second has quotes, markup signs, CR, LF and tab, which an XML parser
    // would normalise to spaces in an attribute unless they are written as character references.
    // The third is null except for its last field.
    const QList<R> rows = {
        {"@System\\", QStringLiteral("读我.txt"), 9, 0.1, true, QByteArray("\x00\xff", 2), "a", "k"},
        {"a\"b'c<d>&e\r\nf\tg", "", 0, -1e300, false, QByteArray(), QVariant(), QVariant()},
        {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), ""},
    };
    for (const R &r : rows) {
        rs.addNew();
        const QVariant vals[] = {r.dest, r.name, r.type, r.ratio, r.on, r.data, r.spaced, r.kind};
        // The 8 must match both the appended fields and the entries of vals; a new field means
        // changing all three, and R as well.
        for (int i = 0; i < 8; ++i)
            rs.setValue(i, vals[i]);
    }

    QTemporaryDir dir;
    const QString path = dir.filePath("UpdateList.db");
    SavedRecordSet::save(rs, path);
    RowSet back;
    SavedRecordSet::open(path, back);
    ASSERT_EQ(back.fieldCount(), rs.fieldCount());
    ASSERT_EQ(back.recordCount(), 3);
    for (int f = 0; f < rs.fieldCount(); ++f) {
        EXPECT_EQ(back.field(f).name, rs.field(f).name);
        EXPECT_EQ(back.field(f).type, rs.field(f).type) << f;
        EXPECT_EQ(back.field(f).width, rs.field(f).width) << f;
        for (int r = 0; r < 3; ++r) {
            const QVariant a = rs.valueAt(r, f), b = back.valueAt(r, f);
            // Nullness is compared on its own because toString() gives the same empty text for a
            // null and for "", so the text comparison below could not tell them apart.
            EXPECT_EQ(a.isNull(), b.isNull()) << r << "," << f;
            if (!a.isNull()) {
                EXPECT_EQ(a.toString(), b.toString()) << r << "," << f;
            }
        }
    }
    // an empty text is not a null
    EXPECT_FALSE(back.valueAt(2, 7).isNull());
    EXPECT_TRUE(back.valueAt(2, 0).isNull());
}

TEST(SavedRecordSet, RefusesWhatItCannotRead)
{
    // Cuts just before the data element, leaving the schema whole, so the truncated case breaks
    // off inside a row and not earlier.
    const QByteArray schemaOnly = QByteArray(kConfig).left(QByteArray(kConfig).indexOf("<rs:data>"));
    struct Case {
        const char *what;
        QByteArray data;
    };
    // The last three cases each alter one spot of the valid kConfig, so the rest of the document
    // stays readable. The binary case gives its length, 6, because the bytes contain zeros that
    // would otherwise end the text.
    const QList<Case> cases = {
        {"empty", ""},
        {"binary form", QByteArray("\x01\x00\x00\x00TG", 6) + QByteArray(40, 'x')},
        {"not xml root", "<root/>"},
        {"no schema", "<xml xmlns:rs='urn:schemas-microsoft-com:rowset'><rs:data/></xml>"},
        {"truncated", schemaOnly + "<rs:data><z:row SysVersion='1'"},
        {"value of the wrong type", QByteArray(kConfig).replace("Size='42'", "Size='4x2'")},
        {"bad boolean", QByteArray(kConfig).replace("ShowTopAds='True'", "ShowTopAds='maybe'")},
        {"duplicate field", QByteArray(kConfig).replace("name='Size'", "name='SysVersion'")},
    };
    for (const Case &c : cases) {
        RowSet rs;
        // The set starts open with another field, so the closing check at the end of the loop
        // shows that a failed read closes it, not merely that it was never opened.
        rs.appendField("Old");
        rs.open();
        try {
            SavedRecordSet::read(c.data, rs, "Config.db");
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const DbError &e) {
            EXPECT_EQ(e.number(), DbError::Other) << c.what;
            // The name passed as read()'s third argument has to appear in the message, so the user
            // learns which file failed.
            EXPECT_TRUE(e.description().contains("Config.db")) << c.what;
        }
        EXPECT_FALSE(rs.isOpen()) << c.what;
    }
    RowSet rs;
    EXPECT_THROW(SavedRecordSet::open("/nonexistent/Config.db", rs), DbError);
}

// The set is open and has a field but no rows; the folder "missing" is never created, so save()
// must raise instead of making it or returning quietly.
TEST(SavedRecordSet, SaveIntoAMissingFolderRaises)
{
    QTemporaryDir dir;
    RowSet rs;
    rs.appendField("SysVersion");
    rs.open();
    EXPECT_THROW(SavedRecordSet::save(rs, dir.filePath("missing/Config.db")), DbError);
}
