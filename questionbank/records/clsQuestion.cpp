#include "clsQuestion.h"

#include "AppContext.h"
#include "DbError.h"
#include "NodeKey.h"
#include "DisconnectGuard.h"
#include "LibraryTypes.h"
#include "MessageSource.h"
#include "NavigationUpkeep.h"
#include "PartPicture.h"
#include "PictureStore.h"
#include "Prompt.h"
#include "QuestionBoxes.h"
#include "RichTextObjects.h"
#include "TextHelpers.h"
#include "RowLock.h"
#include "RowSetPager.h"
#include "TransactionGuard.h"
#include "clsConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

namespace {

const QString kGroup = QStringLiteral("frmQuestion");

QString criticalCaption()
{
    return MessageSource::text(QString(), QStringLiteral("CriticalFormCaption"));
}

// A stored text exactly as it is: null gives "", nothing is trimmed.
QString exactText(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

// A part or field wider than its column in the teacher's words; any other error as it says.
QString questionError(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const DbError *>(&e); db && db->number() == DbError::TooLong)
        return MessageSource::sharedText(QStringLiteral("QuestionTextTooLong"));
    return describe(e);
}

QString pictureFolder()
{
    return AppContext::path(QStringLiteral("SysImage/"));
}

} // namespace

RecordBase::Definition clsQuestion::definitionFor(clsQuestion *self)
{
    using K = RecordBase::Kind;
    using T = RecordBase::Trim;
    RecordBase::Definition d;
    d.table = QStringLiteral("t_WebSingletonQuestion");   // the table of the current type, see type()
    d.messageGroup = kGroup;
    d.orderBy = QStringLiteral("QuestionNo");
    d.validationTitle = criticalCaption();
    d.columns = {
        {.name = QStringLiteral("QuestionNo"), .control = QStringLiteral("txtQuestionNo"), .number = true,
         .trim = T::Trailing},
        {.name = QStringLiteral("ParentNode"), .control = QStringLiteral("txtParentNode"), .editable = true,
         .trim = T::Trailing},
        {.name = QStringLiteral("ContentKind"), .control = QStringLiteral("txtContentKind"), .editable = true},
        {.name = QStringLiteral("Ability"), .control = QStringLiteral("txtAbilityKind"), .editable = true},
        {.name = QStringLiteral("Degree"), .kind = K::SmallInt, .control = QStringLiteral("cboDegree"),
         .editable = true},
        {.name = QStringLiteral("DefaultScore"), .kind = K::Double, .control = QStringLiteral("cboScore"),
         .editable = true},
        {.name = QStringLiteral("BuilderName"), .control = QStringLiteral("txtBuilder"), .editable = true,
         .trim = T::Both, .written = false},
        {.name = QStringLiteral("ExplainAudio"), .control = QStringLiteral("txtAudio"), .editable = true},
        {.name = QStringLiteral("ExplainVideo"), .control = QStringLiteral("txtVideo"), .editable = true},
        {.name = QStringLiteral("BuildDate"), .kind = K::DateTime},
        {.name = QStringLiteral("ParentClass"), .control = QStringLiteral("txtparentClass"), .editable = true},
        {.name = QStringLiteral("Remark"), .control = QStringLiteral("txtRemark"), .editable = true},
        {.name = QStringLiteral("Answer"), .editable = true},
        {.name = QStringLiteral("ChoiceCount"), .kind = K::SmallInt},
    };
    // The checks, in the order the save runs them; each names the field a failure focuses.
    d.checks = {
        {.column = QStringLiteral("ParentNode"),
         .custom = [self] {
             return self->ParentNode().trimmed().isEmpty() ? QStringLiteral("ParentNodeIsNotEmpty") : QString();
         }},
        {.column = QStringLiteral("ParentNode"), .custom = [self] {
             self->m_query.OpenConnection();
             DisconnectGuard close(self->m_query);
             return self->m_query.RecordIsExistRs(QStringLiteral("t_QuestionLibrary"), QStringLiteral("QuestionLibraryNo=?"),
                                                  {self->ParentNode()})
                 ? QString()
                 : QStringLiteral("ParentNodeIsNotExist");
         }},
        {.column = QStringLiteral("BuilderName"), .custom = [self] { return self->CheckBuilderName(); }},
        {.column = QStringLiteral("ExplainAudio"), .custom = [self] {
             const QString name = self->AudioName().trimmed();
             return name.isEmpty() || QFileInfo::exists(mediaFile(name, QStringLiteral("Audio")))
                 ? QString()
                 : QStringLiteral("AudioFileIsNotExist");
         }},
        {.column = QStringLiteral("ExplainVideo"), .custom = [self] {
             const QString name = self->VideoName().trimmed();
             return name.isEmpty() || QFileInfo::exists(mediaFile(name, QStringLiteral("Video")))
                 ? QString()
                 : QStringLiteral("VideoFileIsNotExist");
         }},
    };
    return d;
}


clsQuestion::clsQuestion(QObject *parent)
    : RecordBase(definitionFor(this), parent), m_rich(std::make_unique<clsPersistentDataAccess>())
{
}

clsQuestion::~clsQuestion() = default;

const QuestionTables::TypeTables &clsQuestion::type() const
{
    const QuestionTables::TypeTables *t = QuestionTables::byIndex(g_QuestionType);
    if (!t)
        throw DbError(DbError::Other, QStringLiteral("clsQuestion"), MessageSource::sharedText(QStringLiteral("QuestionTypeNumberMissing")).arg(g_QuestionType + 1));
    return *t;
}

// ---------------------------------------------------------------- properties

QDate clsQuestion::BuildDate() const
{
    return DateTimeFromText(text(QStringLiteral("BuildDate"))).date();
}

void clsQuestion::setBuildDate(const QDate &d)
{
    setValue(QStringLiteral("BuildDate"), d.isValid() ? DateTimeText(QDateTime(d, QTime(0, 0))) : QString());
}

void clsQuestion::setBuilderName(const QString &name)
{
    // One trimmed name serves the check and the write alike.
    const QString trimmed = TrimSpaces(name);
    setValue(QStringLiteral("BuilderName"), trimmed);
    m_builderNo.clear();
    if (trimmed.isEmpty())
        return;
    m_query.OpenConnection();
    DisconnectGuard close(m_query);
    const auto no = m_query.lookupFieldValue(QStringLiteral("t_User"), QStringLiteral("LoginName=?"), QStringLiteral("UserNo"),
                                             {trimmed});
    m_builderNo = no ? NzText(*no) : QString();
}

QString clsQuestion::lookupLibrary(const QString &numberOrName)
{
    m_query.OpenConnection();
    DisconnectGuard close(m_query);
    auto no = m_query.lookupFieldValue(QStringLiteral("t_QuestionLibrary"), QStringLiteral("QuestionLibraryNo=?"),
                                       QStringLiteral("QuestionLibraryNo"), {numberOrName});
    if (!no)
        no = m_query.lookupFieldValue(QStringLiteral("t_QuestionLibrary"), QStringLiteral("QuestionLibraryName=?"),
                                      QStringLiteral("QuestionLibraryNo"), {numberOrName});
    return no ? NzText(*no) : QString();
}

void clsQuestion::setParentNode(const QString &numberOrName)
{
    const QString text = TrimSpaces(numberOrName);
    setValue(QStringLiteral("ParentNode"), text.isEmpty() ? QString() : lookupLibrary(text));
}

QString clsQuestion::mediaFile(const QString &storedName, const QString &folderName)
{
    const QString name = storedName.trimmed();
    if (name.isEmpty())
        return QString();
    const QString folder = AppContext::path(folderName + QLatin1Char('/'));
    // A file just chosen elsewhere: the path itself (the save copies it into the folder).
    if (QDir::isAbsolutePath(name) && !name.contains(QLatin1Char('\\')) && QFileInfo::exists(name))
        return name;
    QString fileName = name;
    fileName.replace(QLatin1Char('\\'), QLatin1Char('/'));
    fileName = fileName.section(QLatin1Char('/'), -1);
    if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String(".."))
        return QString();
    return folder + fileName;
}

// ---------------------------------------------------------------- the list

RowSet *clsQuestion::DataSource(const QString &strTableName, const QString &strFields, const QString &strQualification,
                                const QVariantList &params)
{
    m_listTexts.clear();   // a new list reads its rich stems afresh
    const QuestionTables::TypeTables *t = QuestionTables::byTableName(strTableName.trimmed());
    if (!t || t->questionTable.compare(strTableName.trimmed(), Qt::CaseInsensitive) != 0)
        throw DbError(DbError::Other, QStringLiteral("clsQuestion.DataSource"),
                      MessageSource::sharedText(QStringLiteral("NotAQuestionTable")).arg(strTableName));
    if (!canStart())
        return rowSet();
    QString fields = strFields.trimmed().isEmpty() ? QStringLiteral("*") : strFields;
    QString where = QStringLiteral("ParentNode=?");
    QVariantList values{ParentNode()};
    if (!strQualification.trimmed().isEmpty()) {
        where += QStringLiteral("  and ") + strQualification;
        values << params;
    }
    const bool paged = !m_listColumns.isEmpty() && fields.trimmed() == QLatin1String("*");
    RowSet *rs = nullptr;
    m_persistent.OpenConnection();
    try {
        m_persistent.setUpdateTable(t->questionTable, {QStringLiteral("QuestionNo")});
        m_listLibrary = ParentNode();
        if (paged) {
            RowSetSql::PagedList list = questionList(t->questionTable, m_listColumns, ParentNode());
            if (!strQualification.trimmed().isEmpty()) {
                list.where = where;
                list.params = values;
            }
            m_persistent.PerformPaged(list);
            rs = m_persistent.DataSource();
        } else {
            const bool all = fields.trimmed() == QLatin1String("*");
            rs = m_persistent.DataSourceEx(QStringLiteral("select %1 from %2 where %3 order by QuestionNo")
                                               .arg(all ? fields : fields + QStringLiteral(",BuilderName"),
                                                    withBuilderName(t->questionTable), where),
                                           values);
        }
        if (!Filter().isEmpty() && rs->isOpen())
            m_persistent.Filter(Filter());
        if (copyFromPaper.active())
            moveToQuestion(copyFromPaper.questionNo);   // the first row when it is not listed
    } catch (...) {
        m_persistent.Disconnection();
        throw;
    }
    m_persistent.Disconnection();
    emit RecordCountChange(recordCount());
    return rs;
}

QString clsQuestion::ListText(int row)
{
    RowSet *rs = rowSet();
    if (!rs->isOpen() || row < 0 || row >= rs->recordCount())
        return {};
    const auto column = [rs, row](const char *name) {
        const int f = rs->fieldIndex(QLatin1String(name));
        return f < 0 ? QString() : NzText(rs->valueAt(row, f));
    };
    const QString text = column("QuestionText");
    const QString picture = column("QuestionPicture");
    if (!text.isEmpty() || picture.isEmpty())
        return text;
    // A rich stem: its words from the rich-part row, read once for each list (a save forgets
    // them all).
    const QString no = column("QuestionNo");
    const QString key = type().richTable + QChar(0x1F) + no + QChar(0x1F) + picture;
    if (const auto found = m_listTexts.constFind(key); found != m_listTexts.constEnd())
        return *found;
    QString shown;
    try {
        clsQueryDataAccess look;
        look.OpenConnection();
        DisconnectGuard close(look);
        const std::optional<QVariant> rtf = look.lookupFieldValueEx(
            QStringLiteral("select QuestionText from %1 where QuestionNo=?").arg(type().richTable),
            QStringLiteral("QuestionText"), {no});
        if (rtf)
            shown = richtext::lineTextOfRtf(exactText(*rtf));
    } catch (const std::exception &) {
        return {};   // a list is painted on; the failure shows where the user acts next
    }
    m_listTexts.insert(key, shown);
    return shown;
}

QString clsQuestion::withBuilderName(const QString &table)
{
    // The builder's name joined once for the rows read, never looked up row by row.
    return QStringLiteral("(select Q.*, U.LoginName as BuilderName from %1 Q left join t_User U on U.UserNo = Q.Builder) L")
        .arg(table);
}

RowSetSql::PagedList clsQuestion::questionList(const QString &table, const QStringList &columns, const QString &library)
{
    QStringList listed{QStringLiteral("QuestionNo")};
    for (const QString &c : columns)
        if (c.compare(QLatin1String("BuilderName"), Qt::CaseInsensitive) != 0 && !listed.contains(c, Qt::CaseInsensitive))
            listed << c;
    listed << QStringLiteral("BuilderName");
    RowSetSql::PagedList list;
    list.listFields = listed.join(u',');
    list.fullFields = QStringLiteral("*");
    list.table = withBuilderName(table);
    list.countTable = table;
    list.where = QStringLiteral("ParentNode=?");
    list.params = {library};
    list.key = QStringLiteral("QuestionNo");
    return list;
}

bool clsQuestion::savedQuestionListed() const
{
    RowSet *rs = rowSet();
    return rs->isOpen() && rs->hasPager() && rs->currentRow() >= 0 && m_listLibrary == ParentNode()
        && QuestionTables::byIndex(g_QuestionType)
        && m_persistent.updateTable().compare(type().questionTable, Qt::CaseInsensitive) == 0
        && NzText(rs->value(QStringLiteral("QuestionNo"))) == questionno();
}

bool clsQuestion::Sort(const QString &strCondition)
{
    return rowSet()->isOpen() && m_persistent.Sort(strCondition);
}

QVariant clsQuestion::GetFieldValue(const QString &strFieldName) const
{
    RowSet *rs = rowSet();
    if (!rs->isOpen() || rs->currentRow() < 0)
        return QVariant();
    return NzText(rs->value(strFieldName));
}

bool clsQuestion::DataState() const
{
    return rowSet()->isOpen();
}

QVariant clsQuestion::QueryFieldValue(const QString &strTableName, const QString &strQualification,
                                      const QString &strFields, const QVariantList &params)
{
    m_query.OpenConnection();
    DisconnectGuard close(m_query);
    return m_query.QueryFieldValue(strTableName, strQualification, strFields, params);
}

QString clsQuestion::LibraryName(const QString &libraryNo)
{
    return NzText(QueryFieldValue(QStringLiteral("t_QuestionLibrary"), QStringLiteral("QuestionLibraryNo=?"),
                                  QStringLiteral("QuestionLibraryName"), {libraryNo}));
}

// ---------------------------------------------------------------- reading

void clsQuestion::ReadRecord()
{
    const QuestionTables::TypeTables &t = type();
    if (g_blnNewRecord) {
        QVariant guid;
        {
            m_query.OpenConnection();
            DisconnectGuard close(m_query);
            guid = m_query.QueryFieldValueEx(QStringLiteral("Select NewID() as GUID"), QStringLiteral("GUID"));
        }
        setGUID(NzText(guid));
        m_guidOfStoredQuestion = false;
        for (const QString &c : {QStringLiteral("QuestionNo"), QStringLiteral("ContentKind"), QStringLiteral("Ability"),
                                 QStringLiteral("ExplainAudio"), QStringLiteral("ExplainVideo"), QStringLiteral("ParentClass"),
                                 QStringLiteral("Remark"), QStringLiteral("Answer")})
            setValue(c, QString());
        setDefaultScore(0);
        setDegree(0);
        setChoiceCount(0);
        YesNoAnswer = false;
        setBuilderName(g_CurrentLoginName);
        setBuildDate(QDate::currentDate());
        setParentNode(AutoParentNode);
        m_startParentNode = ParentNode();
        m_startBuildDate = text(QStringLiteral("BuildDate"));
        // The question's own parts start empty; the yes/no type has no others.
        for (const QuestionTables::Part &p : t.parts)
            g_QuestionParts.of(p).clear();
        emit DataChangeState(QStringLiteral("DataStateNew"));
        return;
    }
    RowSet *rs = rowSet();
    if (!rs->isOpen() || rs->currentRow() < 0)
        return;
    auto field = [rs](const char *name) { return NzText(rs->value(QLatin1String(name))); };
    setGUID(field("GuId"));
    m_guidOfStoredQuestion = true;
    setquestionno(field("QuestionNo"));
    setContentKind(field("ContentKind"));
    setAbility(field("Ability"));
    setDegree(CInt(Val(field("Degree"))));
    setDefaultScore(Val(field("DefaultScore")));
    setValue(QStringLiteral("BuilderName"), field("BuilderName"));
    // The builder stays the row's own: a save writes back the number the question was read with.
    m_builderNo = field("Builder");
    setAudioName(field("ExplainAudio"));
    setVideoName(field("ExplainVideo"));
    const QDate built = DateTimeFromText(field("BuildDate")).date();
    setBuildDate(built.isValid() ? built : QDate::currentDate());
    setValue(QStringLiteral("ParentNode"), field("ParentNode"));
    setParentClass(field("ParentClass"));
    setRemark(field("Remark"));
    setAnswer(field("Answer"));
    setChoiceCount(t.hasChoices ? CInt(Val(field("ChoiceCount"))) : 0);
    loadParts();
    if (t.typeNo == 3) {
        // "1" right, "0" wrong; any text that is no truth value counts as wrong.
        YesNoAnswer = CBool(Answer());
    }
    emit DataChangeState(QStringLiteral("DataStateModify"));
}

void clsQuestion::loadParts()
{
    const QuestionTables::TypeTables &t = type();
    RowSet *rs = rowSet();
    const QString no = questionno();
    // The rich-part row is read once, and only when a part has no plain text.
    std::optional<RowSet *> richRow;
    for (const QuestionTables::Part &p : t.parts) {
        QuestionPartBuffer &b = g_QuestionParts.of(p);
        b.PlainText = exactText(rs->value(p.textColumn));
        if (!b.PlainText.isEmpty()) {
            b.PictureName = NzText(rs->value(p.pictureColumn));
            continue;
        }
        if (!richRow) {
            m_query.OpenConnection();
            DisconnectGuard close(m_query);
            RowSet *r = m_query.QueryRecordEx(QStringLiteral("select * from %1 where QuestionNo=?").arg(t.richTable), {no});
            richRow = r->recordCount() > 0 ? r : nullptr;
            if (*richRow)
                (*richRow)->moveFirst();
        }
        b.RtfText = *richRow ? exactText((*richRow)->value(p.textColumn)) : QString();
    }
}

// ---------------------------------------------------------------- writing

void clsQuestion::WriteFields()
{
    const QuestionTables::TypeTables &t = type();
    auto set = [this](const QString &column, const QVariant &v) { m_persistent.SetFieldValue(column, v); };
    set(QStringLiteral("GuId"), GUID());
    set(QStringLiteral("ContentKind"), ContentKind());
    set(QStringLiteral("Ability"), Ability());
    set(QStringLiteral("Degree"), Degree());
    set(QStringLiteral("DefaultScore"), DefaultScore());
    set(QStringLiteral("Builder"), m_builderNo);
    // The list shows the builder's name: the saved row shows it without being read again.
    if (m_persistent.DataSource()->fieldIndex(QStringLiteral("BuilderName")) >= 0)
        set(QStringLiteral("BuilderName"), BuilderName());
    set(QStringLiteral("ExplainAudio"), m_media.isEmpty() ? AudioName() : m_media[0].stored);
    set(QStringLiteral("ExplainVideo"), m_media.isEmpty() ? VideoName() : m_media[1].stored);
    set(QStringLiteral("BuildDate"), text(QStringLiteral("BuildDate")));
    set(QStringLiteral("ParentNode"), ParentNode());
    set(QStringLiteral("ParentClass"), ParentClass());
    set(QStringLiteral("Remark"), Remark());
    // Every part's text column gets its plain text; the part saver then empties those of rich parts.
    for (const QuestionTables::Part &p : t.parts) {
        const QuestionPartBuffer &b = g_QuestionParts.of(p);
        set(p.textColumn, b.isRich() ? QString() : b.PlainText);
    }
    if (t.hasChoices)
        set(QStringLiteral("Answer"), Answer());
    else if (t.typeNo == 3)
        set(QStringLiteral("Answer"), YesNoAnswer ? QStringLiteral("1") : QStringLiteral("0"));
    saveParts(g_blnNewRecord);
    if (t.hasChoices)
        set(QStringLiteral("ChoiceCount"), ChoiceCount());
}

void clsQuestion::saveParts(bool inserting)
{
    const QuestionTables::TypeTables &t = type();
    const QString no = questionno();
    RowSet *row = rowSet();
    m_richToWrite = false;

    // The pictures the question row names before this save (none for a new row).
    QStringList before;
    for (const QuestionTables::Part &p : t.parts)
        before << (inserting ? QString() : NzText(row->value(p.pictureColumn)));

    bool anyRich = false;
    for (const QuestionTables::Part &p : t.parts)
        anyRich = anyRich || g_QuestionParts.of(p).isRich();

    if (!m_pictures)
        m_pictures = std::make_unique<clsAllPicture>();
    auto dropPicture = [this](const QString &name) {
        if (name.isEmpty())
            return;
        m_pictures->DeletePicture(name);
        m_staleFiles << name;
    };

    if (!anyRich) {
        m_persistent.ExecuteSQL(QStringLiteral("Delete from %1 where QuestionNo=?").arg(t.richTable), {no});
        for (int i = 0; i < t.parts.size(); ++i) {
            m_persistent.SetFieldValue(t.parts[i].pictureColumn, QString());
            dropPicture(before[i]);
        }
        return;
    }

    m_rich->OpenConnection();
    m_rich->setUpdateTable(t.richTable, {QStringLiteral("QuestionNo")});
    RowSet *rich = m_rich->DataSourceEx(QStringLiteral("select * from %1 where QuestionNo=?").arg(t.richTable), {no});
    const bool haveRichRow = rich->recordCount() > 0;
    if (haveRichRow)
        rich->moveFirst();
    m_richToWrite = true;
    if (!haveRichRow) {
        m_rich->AddNew();
        m_rich->SetFieldValue(QStringLiteral("GuID"), GUID());
        m_rich->SetFieldValue(QStringLiteral("QuestionNo"), no);
    }
    for (int i = 0; i < t.parts.size(); ++i) {
        const QuestionTables::Part &p = t.parts[i];
        const QuestionPartBuffer &b = g_QuestionParts.of(p);
        if (!b.isRich()) {
            m_persistent.SetFieldValue(p.pictureColumn, QString());
            m_rich->SetFieldValue(p.textColumn, QString());
            dropPicture(before[i]);
            continue;
        }
        const QByteArray rtf = b.RtfText.toLatin1();
        const QByteArray storedRtf = haveRichRow ? exactText(rich->value(p.textColumn)).toLatin1() : QByteArray();
        QString fileName = before[i];
        // A part saved unchanged keeps its picture, as long as the store still has it.
        bool draw = richtext::partPictureNeedsDrawing(rtf, storedRtf, fileName);
        if (!draw) {
            m_query.OpenConnection();
            DisconnectGuard close(m_query);
            draw = !m_query.RecordIsExistRs(QStringLiteral("t_AllPicture"), QStringLiteral("PictureName=?"), {fileName});
        }
        if (draw) {
            try {
                fileName = richtext::BuildPictureWithRtf(rtf, p.stem + no, pictureFolder());
            } catch (const richtext::PartPictureError &e) {
                throw DbError(DbError::Other, QStringLiteral("BuildPictureWithRtf"), QString::fromLocal8Bit(e.what()));
            }
            m_writtenFiles << fileName;
            m_pictures->SavePicture(fileName);
            if (!before[i].isEmpty() && before[i].compare(fileName, Qt::CaseInsensitive) != 0)
                dropPicture(before[i]);
        }
        m_persistent.SetFieldValue(p.pictureColumn, fileName);
        m_persistent.SetFieldValue(p.textColumn, QString());
        m_rich->SetFieldValue(p.textColumn, b.RtfText);
    }
}

void clsQuestion::removeCacheFiles(const QStringList &names)
{
    for (const QString &name : names) {
        const QString path = clsAllPicture::cachePath(name);
        if (!path.isEmpty())
            QFile::remove(path);
    }
}

void clsQuestion::removeWrittenPictures()
{
    // The store still holds what was committed before; readers fetch it again.
    removeCacheFiles(m_writtenFiles);
    m_writtenFiles.clear();
    m_staleFiles.clear();
}

bool clsQuestion::libraryHoldsType()
{
    // Inside the save's open: the save closes the connection once, at its end.
    m_query.OpenConnection();
    const auto list = m_query.lookupFieldValueEx(
        QStringLiteral("select ContainQuestionType from t_QuestionLibrary where QuestionLibraryNo=?"),
        QStringLiteral("ContainQuestionType"), {ParentNode()});
    return list && LibraryTypes::holdsType(NzText(*list), type().typeNo);
}

QString clsQuestion::askLibraryExtension(bool &extend)
{
    extend = false;
    if (libraryHoldsType())
        return QString();
    const QString text = MessageSource::text(QStringLiteral("frmQuestion"), QStringLiteral("QuestionLibraryHasNotTheQuestionType"));
    if (Prompt::message(text, criticalCaption(), Prompt::Icon::Critical, Prompt::Yes | Prompt::No) != Prompt::Yes)
        return QStringLiteral("no");
    extend = true;
    return QString();
}

bool clsQuestion::openForSave(bool &extend)
{
    // The save's one open: the connection stays open for the writes that follow.
    try {
        m_persistent.OpenConnection();
        if (!askLibraryExtension(extend).isEmpty()) {
            m_persistent.Disconnection();
            return false;
        }
    } catch (const std::exception &e) {
        m_persistent.Disconnection();
        showError(questionError(e));
        return false;
    }
    return true;
}

void clsQuestion::extendLibraryTypes()
{
    clsConnection &c = *g_Connection;
    QSqlQuery q = c.exec(QStringLiteral("select ContainQuestionType from t_QuestionLibrary where QuestionLibraryNo=?"),
                         {ParentNode()}, QStringLiteral("clsQuestion"));
    if (!q.next())
        throw DbError(DbError::Other, QStringLiteral("clsQuestion"), MessageSource::text(QStringLiteral("frmQuestion"), QStringLiteral("ParentNodeIsNotExist")));
    const QString list = LibraryTypes::addType(NzText(q.value(0)), type().typeNo);
    m_persistent.ExecuteSQL(QStringLiteral("Update t_QuestionLibrary Set ContainQuestionType=? Where QuestionLibraryNo=?"),
                            {list, ParentNode()});
}

void clsQuestion::addTypeNode()
{
    QString level, name;
    {
        m_query.OpenConnection();
        DisconnectGuard close(m_query);
        level = NzText(m_query.QueryFieldValue(QStringLiteral("t_QuestionLibrary"), QStringLiteral("QuestionLibraryNo=?"),
                                               QStringLiteral("Level"), {ParentNode()}));
        name = NzText(m_query.QueryFieldValue(QStringLiteral("t_QuestionType"), QStringLiteral("QuestionTypeNo=?"),
                                              QStringLiteral("QuestionTypeName"), {QString::number(type().typeNo)}));
    }
    const int lvl = level.toInt();
    NavigationUpkeep::AddNavigationNode(QStringLiteral("QuestionType"),
                                      NodeKey::library(ParentNode(), lvl).text(),
                                      NodeKey::questionType(ParentNode(), QString::number(type().typeNo), lvl + 1).text(),
                                      name);
}

void clsQuestion::openEmptyListIfNeeded()
{
    // The list must hold rows of the current type's table; otherwise an empty one is opened.
    const QString table = type().questionTable;
    if (rowSet()->isOpen() && m_persistent.updateTable().compare(table, Qt::CaseInsensitive) == 0)
        return;
    m_persistent.setUpdateTable(table, {QStringLiteral("QuestionNo")});
    m_persistent.DataSourceEx(QStringLiteral("select * from %1 where 1=0").arg(table));
}

// ---------------------------------------------------------------- media files

void clsQuestion::placeMediaFiles()
{
    m_media.clear();
    const struct {
        QString name, folder;
    } media[] = {{AudioName(), QStringLiteral("Audio")}, {VideoName(), QStringLiteral("Video")}};
    for (const auto &m : media) {
        MediaCopy copy;
        const QString name = m.name.trimmed();
        copy.stored = name;
        if (!name.isEmpty()) {
            const QString source = mediaFile(name, m.folder);
            const QString folder = AppContext::path(m.folder);
            const QString target = folder + QLatin1Char('/') + QFileInfo(source).fileName();
            copy.stored = QFileInfo(source).fileName();
            const QFileInfo from(source), to(target);
            // A file already in the folder is the copy itself: nothing to copy.
            if (from.exists() && from.canonicalFilePath() != to.canonicalFilePath()) {
                bool copyIt = true;
                if (to.exists()) {
                    copyIt = Prompt::message(MessageSource::text(QStringLiteral("frmQuestion"), QStringLiteral("FileExist")),
                                             criticalCaption(), Prompt::Icon::Question, Prompt::Yes | Prompt::No)
                        == Prompt::Yes;
                    if (copyIt) {
                        copy.backup = target + QStringLiteral(".quorin-old");
                        QFile::remove(copy.backup);
                        if (!QFile::rename(target, copy.backup))
                            copy.backup.clear();
                    }
                }
                if (copyIt) {
                    QDir().mkpath(folder);
                    if (!QFile::copy(source, target)) {
                        m_media << copy;
                        throw DbError(DbError::Other, QStringLiteral("clsQuestion"),
                                      MessageSource::sharedText(QStringLiteral("MediaCopyFailed")).arg(m.folder, copy.stored));
                    }
                    copy.created = target;
                }
            }
        }
        m_media << copy;
    }
}

void clsQuestion::finishMediaFiles(bool saved)
{
    for (const MediaCopy &c : std::as_const(m_media)) {
        if (saved) {
            if (!c.backup.isEmpty())
                QFile::remove(c.backup);
            continue;
        }
        // The save failed: the folder is as it was before.
        if (!c.created.isEmpty())
            QFile::remove(c.created);
        if (!c.backup.isEmpty())
            QFile::rename(c.backup, c.created.isEmpty() ? c.backup.chopped(11) : c.created);
    }
    if (saved && m_media.size() == 2) {
        setAudioName(m_media[0].stored);
        setVideoName(m_media[1].stored);
    }
    m_media.clear();
}

RowSet *clsQuestion::listedQuestion()
{
    if (!canStart())
        return nullptr;
    RowSet *rs = rowSet();
    if (!rs->isOpen() || rs->currentRow() < 0 || !QuestionTables::byIndex(g_QuestionType)
        || m_persistent.updateTable().compare(type().questionTable, Qt::CaseInsensitive) != 0)
        return nullptr;
    return rs;
}

void clsQuestion::finishSavedQuestion(bool extend)
{
    m_listTexts.clear();   // a rich stem keeps its picture's name when its words change
    removeCacheFiles(m_staleFiles);
    m_writtenFiles.clear();
    m_staleFiles.clear();
    if (extend) {
        try {
            addTypeNode();
        } catch (const std::exception &e) {
            showError(questionError(e));
        }
    }
}

bool clsQuestion::NewRecord()
{
    if (!canStart() || (g_Connection && g_Connection->inTransaction()))
        return false;
    const QuestionTables::TypeTables *t = QuestionTables::byIndex(g_QuestionType);
    if (!t)
        return false;
    bool extend = false;
    if (!openForSave(extend))
        return false;

    RowSet *rs = rowSet();
    RowSet::Bookmark before = RowSet::NoBookmark;
    RowSet::Bookmark added = RowSet::NoBookmark;
    const QString previousNo = questionno();
    bool ok = false;
    bool lockRefused = false;
    QString failure;
    m_writtenFiles.clear();
    m_staleFiles.clear();
    try {
        placeMediaFiles();
        m_persistent.OpenConnection();
        openEmptyListIfNeeded();
        before = rs->currentRow() >= 0 ? rs->bookmark() : RowSet::NoBookmark;
        // A question read from a stored one (a copy from a paper, another builder's question
        // saved as one's own) becomes a question of its own: it gets a GUID of its own.
        if (GUID().isEmpty() || m_guidOfStoredQuestion)
            setGUID(NzText(m_query.QueryFieldValueEx(QStringLiteral("Select NewID() as GUID"), QStringLiteral("GUID"))));
        std::optional<TransactionGuard> transaction;
        try {
            transaction.emplace(*g_Connection, TransactionGuard::Begin, lockWaitSeconds());
        } catch (const DbError &e) {
            if (e.number() == DbError::LockTimeout)   // another workstation writes (embedded database)
                throw DbError(Numbering::LockRefused, QStringLiteral("NewRecord"), Numbering::lockRecordFailText());
            throw;
        }
        if (extend)
            extendLibraryTypes();
        Numbering::takeNumber(
            t->questionTable,
            [&](const QString &no) {
                m_persistent.AddNew();
                added = rs->bookmark();
                setquestionno(no);
                WriteFields();
                m_persistent.SetFieldValue(QStringLiteral("QuestionNo"), no);
                m_persistent.Update();
                if (m_richToWrite)
                    m_rich->Update();
                if (copyFromPaper.active()) {
                    m_persistent.ExecuteSQL(
                        QStringLiteral("Update t_TestPaperDetail set QuestionNo=? where TestPaperNo=? and QuestionNo=? "
                                       "and ParentNode=? and QuestionTypeNo=?"),
                        {no, copyFromPaper.testPaperNo, copyFromPaper.questionNo, copyFromPaper.parentNo,
                         copyFromPaper.questionTypeNo});
                }
            },
            std::nullopt, lockWaitSeconds());
        transaction->commit();
        ok = true;
    } catch (const DbError &e) {
        lockRefused = e.number() == Numbering::LockRefused;
        failure = questionError(e);
    } catch (const std::exception &e) {
        failure = questionError(e);
    }
    m_rich->Disconnection();
    m_persistent.Disconnection();
    finishMediaFiles(ok);

    if (ok) {
        m_guidOfStoredQuestion = true;
        // The saved row takes its place in the list, which stands on it.
        placeSaved(added, true);
        // The copy is made: the list stands on it at the next listing.
        if (copyFromPaper.active())
            copyFromPaper = {questionno(), QString(), QString(), QString()};
        finishSavedQuestion(extend);
    } else {
        removeWrittenPictures();
        // Nothing reached the tables: the added row leaves the list, the record stays new and
        // keeps what was typed, and a copy from a paper keeps its values for the next try.
        if (added != RowSet::NoBookmark) {
            RowSet::RowSnapshot gone;
            gone.status = RowSet::RowStatus::Removed;
            rs->restore({{added, gone}});
            if (before != RowSet::NoBookmark && rs->viewRowOf(before) >= 0)
                rs->setBookmark(before);
        }
        setquestionno(previousNo);
        if (lockRefused)
            Prompt::warning(Numbering::lockRecordFailText(), g_AppTitle);
        else
            showError(failure);
    }
    emit RecordCountChange(recordCount());
    return ok;
}

bool clsQuestion::ModifyRecord()
{
    RowSet *rs = listedQuestion();
    if (!rs)
        return false;
    bool extend = false;
    if (!openForSave(extend))
        return false;
    const RowSet::Bookmark row = rs->bookmark();
    const RowSet::RowSnapshot before = rs->snapshot(row);
    m_writtenFiles.clear();
    m_staleFiles.clear();
    try {
        placeMediaFiles();
        m_persistent.OpenConnection();
        TransactionGuard transaction(m_persistent);
        if (extend)
            extendLibraryTypes();
        WriteFields();
        m_persistent.Update();
        if (m_richToWrite)
            m_rich->Update();
        transaction.commit();
    } catch (const std::exception &e) {
        const QString description = questionError(e);
        rs->restore({{row, before}});   // the list shows what the table holds
        m_rich->Disconnection();
        m_persistent.Disconnection();
        removeWrittenPictures();
        finishMediaFiles(false);
        Prompt::critical(description.isEmpty() ? MessageSource::sharedText(QStringLiteral("ModifyFailedAskAdmin")) : description,
                         MessageSource::text(QString(), QStringLiteral("InformationFormCaption")));
        return false;
    }
    m_rich->Disconnection();
    m_persistent.Disconnection();
    finishMediaFiles(true);
    placeSaved(row, false);
    finishSavedQuestion(extend);
    emit RecordCountChange(recordCount());
    return true;
}

void clsQuestion::placeSaved(RowSet::Bookmark row, bool keyIsNew)
{
    RowSet *rs = rowSet();
    if (row == RowSet::NoBookmark || !rs->isOpen())
        return;
    try {
        rs->placeRow(row, keyIsNew);
    } catch (const std::exception &e) {
        // The save stands; only the rows around it could not be read.
        showError(describe(e));
    }
}

// ---------------------------------------------------------------- deleting

bool clsQuestion::DeleteRecord()
{
    RowSet *rs = listedQuestion();
    if (!rs)
        return false;
    const QuestionTables::TypeTables &t = type();
    const QString no = NzText(rs->value(QStringLiteral("QuestionNo")));
    setquestionno(no);

    // A teacher deletes only his own questions, as he saves only his own in place.
    const QString builder = NzText(rs->value(QStringLiteral("Builder")));
    if (g_CurrentUserLevel != 1 && g_CurrentUserLevel != 2 && !builder.isEmpty() && builder != g_CurrentUserNo) {
        Prompt::message(MessageSource::text(QStringLiteral("frmQuestion"), QStringLiteral("DeleteQuestionOfOtherBuilder")),
                        criticalCaption(), Prompt::Icon::Warning, Prompt::Ok);
        return false;
    }
    try {
        m_query.OpenConnection();
        DisconnectGuard close(m_query);
        if (m_query.RecordIsExistRs(QStringLiteral("t_TestPaperDetail"), QStringLiteral("QuestionNo=? And QuestionTypeNo=?"),
                                    {no, QString::number(t.typeNo)})) {
            Prompt::message(MessageSource::text(QStringLiteral("frmQuestion"), QStringLiteral("DeleteQuestionExistInTestPaper")),
                            criticalCaption(), Prompt::Icon::Warning, Prompt::Ok);
            return false;
        }
    } catch (const std::exception &e) {
        showError(questionError(e));
        return false;
    }
    if (Prompt::message(MessageSource::text(QStringLiteral("frmQuestion"), QStringLiteral("DeleteQuestion")), criticalCaption(),
                        Prompt::Icon::Question, Prompt::Yes | Prompt::No)
        != Prompt::Yes)
        return false;

    QStringList pictures;
    for (const QuestionTables::Part &p : t.parts) {
        const QString name = NzText(rs->value(p.pictureColumn));
        if (!name.isEmpty())
            pictures << name;
    }
    bool inPaper = false;
    try {
        m_persistent.OpenConnection();
        TransactionGuard transaction(m_persistent);
        // The question's row is locked first and the papers are looked at again under the lock: a
        // paper saved while the user was asked holds the question now, and a paper being saved
        // keeps the row from this delete until it ends (and one saved after finds the row gone).
        const QString source = QStringLiteral("DeleteRecord");
        if (RowLock::lock(t.questionTable, QStringLiteral("QuestionNo"), no, lockWaitSeconds(), source)
            == RowLock::Outcome::Held)
            throw DbError(DbError::LockTimeout, source, MessageSource::sharedText(QStringLiteral("RowsBusy")));
        inPaper = g_Connection
                      ->exec(QStringLiteral("SELECT 1 FROM t_TestPaperDetail WHERE QuestionNo = ? AND QuestionTypeNo = ?"),
                             {no, QString::number(t.typeNo)}, source)
                      .next();
        if (!inPaper) {
            // The question's pictures leave the store with it; their cache files go after the commit.
            if (!m_pictures)
                m_pictures = std::make_unique<clsAllPicture>();
            for (const QString &name : pictures)
                m_pictures->DeletePicture(name);
            m_persistent.Delete();
            m_persistent.ExecuteSQL(QStringLiteral("Delete from %1 Where QuestionNo=?").arg(t.richTable), {no});
            transaction.commit();
        }
    } catch (const std::exception &e) {
        // The guard has put the deleted row back into the list, whatever ended the transaction.
        const QString description = questionError(e);
        m_persistent.Disconnection();
        showError(description);
        return false;
    }
    m_persistent.Disconnection();
    if (inPaper) {
        Prompt::message(MessageSource::text(QStringLiteral("frmQuestion"), QStringLiteral("DeleteQuestionExistInTestPaper")),
                        criticalCaption(), Prompt::Icon::Warning, Prompt::Ok);
        return false;
    }
    removeCacheFiles(pictures);
    keepPlaceAfterDelete();
    emit RecordCountChange(recordCount());
    return true;
}

void clsQuestion::keepPlaceAfterDelete()
{
    // The row that followed the deleted one is current; when it is not read yet, its page comes.
    RowSet *rs = rowSet();
    if (!rs->isOpen() || !rs->eof() || rs->recordCount() == 0 || !rs->canFetchMore())
        return;
    const int at = rs->recordCount();
    try {
        rs->fetchMore();
    } catch (const std::exception &e) {
        showError(describe(e));
        return;
    }
    if (at < rs->recordCount())
        rs->setCurrentRow(at);
}

// ---------------------------------------------------------------- unsaved changes

bool clsQuestion::boxDiffers(const QuestionBoxes &boxes, QuestionTables::Buffer buffer, bool trimmed) const
{
    const QuestionPartBuffer &b = g_QuestionParts[buffer];
    // A box with an object, or one showing a rich part, is compared whole: an untouched rich part
    // gives back the very RTF it was loaded with, and removing its objects is a change.
    if (boxes.objectCount(buffer) > 0 || b.isRich())
        return boxes.rtf(buffer) != b.RtfText;
    const QString shown = boxes.text(buffer);
    return trimmed ? shown.trimmed() != b.PlainText.trimmed() : shown != b.PlainText;
}

bool clsQuestion::DataIsChanged() const
{
    if (m_boxes)
        return DataIsChanged(*m_boxes);
    // Without the editor's boxes: the properties alone.
    struct NoBoxes : QuestionBoxes {
        int objectCount(QuestionTables::Buffer) const override { return 0; }
        QString text(QuestionTables::Buffer b) const override { return g_QuestionParts[b].PlainText; }
        QString rtf(QuestionTables::Buffer b) const override { return g_QuestionParts[b].RtfText; }
    } none;
    return DataIsChanged(none);
}

bool clsQuestion::DataIsChanged(const QuestionBoxes &boxes) const
{
    using QuestionTables::Buffer;
    const QuestionTables::TypeTables *t = QuestionTables::byIndex(g_QuestionType);
    if (!t)
        return false;
    auto filled = [&boxes](Buffer b) { return boxes.objectCount(b) > 0 || !boxes.text(b).isEmpty(); };

    if (g_blnNewRecord) {
        if (DefaultScore() != 0 || Degree() != 0 || BuilderName() != TrimSpaces(g_CurrentLoginName)
            || !VideoName().isEmpty() || !AudioName().isEmpty() || !ContentKind().isEmpty() || !ParentClass().isEmpty()
            || !Remark().isEmpty() || !Ability().isEmpty() || text(QStringLiteral("BuildDate")) != m_startBuildDate
            || ParentNode() != m_startParentNode)
            return true;
        // Every box of the type and every answer: nothing typed is dropped without asking.
        for (const QuestionTables::Part &p : t->parts)
            if (filled(p.buffer))
                return true;
        if (t->hasChoices && !Answer().isEmpty())
            return true;
        return t->typeNo == 3 && YesNoAnswer;
    }

    RowSet *rs = rowSet();
    if (!rs->isOpen() || rs->currentRow() < 0)
        return false;
    auto stored = [rs](const char *column) { return NzText(rs->value(QLatin1String(column))); };
    bool changed = CInt(Val(stored("Degree"))) != Degree() || Val(stored("DefaultScore")) != DefaultScore()
        || stored("Builder") != m_builderNo;
    // A question without a stored date shows today's; that alone is no edit.
    const QDate storedDate = DateTimeFromText(stored("BuildDate")).date();
    changed = changed || (storedDate.isValid() && storedDate != BuildDate());
    // A null GUID never counts.
    const QVariant guid = rs->value(QStringLiteral("GuId"));
    changed = changed || (!guid.isNull() && NzText(guid) != GUID());
    changed = changed || stored("QuestionNo") != questionno() || stored("ContentKind") != ContentKind()
        || stored("Ability") != Ability() || stored("ExplainAudio") != AudioName() || stored("ExplainVideo") != VideoName()
        || stored("ParentNode") != ParentNode() || stored("ParentClass") != ParentClass() || stored("Remark") != Remark();
    if (changed)
        return true;
    if (boxDiffers(boxes, Buffer::QuestionText, false) || boxDiffers(boxes, Buffer::ExplainText, false))
        return true;
    if (t->hasChoices) {
        for (const QuestionTables::Part &p : t->parts.mid(2))
            if (boxDiffers(boxes, p.buffer, true))
                return true;
        return stored("Answer") != Answer();
    }
    if (t->typeNo == 3)
        return CBool(stored("Answer")) != YesNoAnswer;
    // Fill-in, reading, short answer, composition, calculation, experiment and drawing: the answer box.
    return t->parts.size() > 2 && boxDiffers(boxes, t->parts.at(2).buffer, false);
}

bool clsQuestion::BuiltByAnotherUser() const
{
    if (g_blnNewRecord || g_CurrentUserLevel == 1 || g_CurrentUserLevel == 2)
        return false;
    const QString builder = GetFieldValue(QStringLiteral("Builder")).toString().trimmed();
    return !builder.isEmpty() && builder != g_CurrentUserNo;
}

bool clsQuestion::moveToQuestion(const QString &questionNo)
{
    RowSet *rs = rowSet();
    if (!rs->isOpen() || rs->totalCount() == 0)
        return false;
    const QString wanted = questionNo.trimmed();
    const int field = rs->requireField(QStringLiteral("QuestionNo"));
    auto find = [&](int from) {
        for (int i = from; i < rs->recordCount(); ++i)
            if (NzText(rs->valueAt(i, field)) == wanted)
                return i;
        return -1;
    };
    // A list read in part: the rows around the question, read by its number.
    int row = rs->hasPager() ? (wanted.isEmpty() ? -1 : rs->seekKey(wanted)) : find(0);
    if (row < 0) {
        // Not listed: the list's first row, as when it opened.
        if (rs->hasPager())
            rs->fetchFirst();
        rs->moveFirst();
        return false;
    }
    rs->setCurrentRow(row);
    return true;
}

// ---------------------------------------------------------------- checks

bool clsQuestion::QuestionTextIsEmpty() const
{
    using QuestionTables::Buffer;
    if (m_boxes)
        return m_boxes->objectCount(Buffer::QuestionText) == 0 && m_boxes->text(Buffer::QuestionText).trimmed().isEmpty();
    const QuestionPartBuffer &b = g_QuestionParts[Buffer::QuestionText];
    return b.PlainText.trimmed().isEmpty() && b.RtfText.isEmpty();
}

RecordBase::Validation clsQuestion::ValidateData()
{
    Validation v = RecordBase::ValidateData();
    if (!v.ok || !QuestionTextIsEmpty())
        return v;
    v.ok = false;
    v.column = QStringLiteral("QuestionText");
    v.control = QStringLiteral("rtxtQuestionText");
    v.text = MessageSource::text(kGroup, QStringLiteral("QuestionTextIsEmpty"));
    Prompt::critical(v.text, definition().validationTitle);
    return v;
}

QString clsQuestion::CheckBuilderName()
{
    const QString name = BuilderName();   // trimmed when assigned
    if (name.isEmpty())
        return QStringLiteral("BuilderNameIsEmpty");
    m_query.OpenConnection();
    DisconnectGuard close(m_query);
    if (!m_query.RecordIsExistRs(QStringLiteral("t_User"), QStringLiteral("LoginName=?"), {name}))
        return QStringLiteral("BuilderNameIsNotExist");
    return QString();
}

bool clsQuestion::CheckQuestionNo()
{
    const QString no = questionno().trimmed();
    RowSet *rs = rowSet();
    if (no.isEmpty() || !rs->isOpen() || rs->recordCount() == 0)
        return false;
    QString condition = QStringLiteral("QuestionNo=?");
    QVariantList params{no};
    if (!g_blnNewRecord && rs->currentRow() >= 0) {
        condition += QStringLiteral(" and QuestionNo<>?");
        params << NzText(rs->value(QStringLiteral("QuestionNo")));
    }
    m_query.OpenConnection();
    DisconnectGuard close(m_query);
    return m_query.RecordIsExistRs(type().questionTable, condition, params);
}
