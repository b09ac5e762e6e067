#pragma once
// A pull reader for the XML parts of a package. Its calls and their meaning are those of Qt's
// stream reader, for the part of it the document reader uses, at several times its speed on a
// large main part: the part is turned into UTF-8 once, names are resolved once per name (and again
// only when the namespaces in scope change), attributes are decoded only when asked for.
//
// It reads what a package may hold and refuses the rest: a document type declaration (and with it
// every entity but the five predefined ones and character references) is an error, as is anything
// not well formed: tags that do not match, an undeclared prefix, a character XML does not allow,
// content cut short.
#include <QByteArray>
#include <QString>
#include <QXmlStreamAttributes>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace docx {

class XmlReader {
public:
    enum TokenType { NoToken, StartElement, EndElement, Characters, EndDocument, Invalid };

    // Any encoding XML may come in (a byte order mark or the declaration tells which).
    explicit XmlReader(const QByteArray &bytes);
    // Names and views point into the reader's own copy of the part.
    XmlReader(const XmlReader &) = delete;
    XmlReader &operator=(const XmlReader &) = delete;

    TokenType readNext();
    // Reads up to the next start element inside the current element: true there, false at the
    // current element's end (or an error).
    bool readNextStartElement();
    // Reads past the end of the current start element, whatever it holds.
    void skipCurrentElement();
    // The text of the current start element up to its end; child elements and their text are
    // skipped.
    QString readElementText();

    TokenType tokenType() const { return m_token; }
    bool isStartElement() const { return m_token == StartElement; }
    bool isEndElement() const { return m_token == EndElement; }
    bool isCharacters() const { return m_token == Characters; }
    bool atEnd() const { return m_token == EndDocument || m_token == Invalid; }
    bool hasError() const { return m_token == Invalid; }
    QString errorString() const { return m_error; }
    qint64 lineNumber() const;

    // Of the current element (start or end).
    QStringView name() const;
    QStringView namespaceUri() const;
    // Of the current characters.
    QStringView text() const { return m_text; }
    // Of the current start element, without the namespace declarations.
    QXmlStreamAttributes attributes() const;

private:
    struct Name {
        std::string_view prefix;
        QString local;
        int uri = -1;           // into m_uris, for the generation below
        quint64 generation = 0;
    };
    struct Binding {
        std::string_view prefix;
        int uri;
    };
    struct Open {
        std::string_view qualified;
        Name *name;
        int uri;
        size_t bindings;        // bindings in scope before the element's own
    };

    void fail(const char *what, const char *at);
    void failText(const QString &what, const char *at);
    bool decode(const char *from, const char *to, bool attribute, QString &out, const char *&errorAt);
    bool startTag();
    bool endTag();
    // Leaves the innermost open element and the namespaces it declared.
    void closeElement();
    bool charactersUpTo(const char *end);
    int uriOf(std::string_view prefix) const;
    bool prefixDeclared(std::string_view prefix);
    int intern(const QString &uri);
    Name *nameOf(std::string_view qualified);
    bool resolve(Name *n, int &uri);

    QByteArray m_data;
    const char *m_begin = nullptr;
    const char *m_p = nullptr;
    const char *m_end = nullptr;
    const char *m_errorAt = nullptr;
    TokenType m_token = NoToken;
    QString m_error;
    QString m_text;

    // The current element; its attributes' bytes.
    Name *m_name = nullptr;
    int m_uri = -1;
    const char *m_attrBegin = nullptr;
    const char *m_attrEnd = nullptr;
    bool m_pendingEnd = false;
    bool m_sawRoot = false;
    std::vector<Open> m_open;

    std::vector<Binding> m_bindings;
    quint64 m_generation = 1;
    // Attribute prefixes found declared in this generation of the bindings; this tag's.
    std::vector<std::string_view> m_knownPrefixes;
    quint64 m_knownGeneration = 0;
    std::vector<std::string_view> m_prefixes;
    std::deque<QString> m_uris;             // interned; views of them stay valid
    std::deque<Name> m_names;
    std::unordered_map<std::string_view, Name *> m_nameIndex;
};

} // namespace docx
