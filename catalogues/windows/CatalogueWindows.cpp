/*
 * Builds the three catalogue windows by handing the shared window a matching record object, and
 * registers a factory for each under its class name. Each window also keeps a typed pointer to
 * that same record.
 */
#include "CatalogueWindows.h"

#include "FormRegistry.h"
#include "TextHelpers.h"
#include "ToolbarState.h"
#include "clsKnowledge.h"

#include <QLineEdit>

frmKnowledge::frmKnowledge(QWidget *parent)
    : frmCatalogue(QStringLiteral("frmKnowledge"), new clsKnowledge, parent)
{
    // The cast holds because the initializer above passed in a clsKnowledge.
    m_Knowledge = static_cast<clsKnowledge *>(catalogue());
}

frmAbility::frmAbility(QWidget *parent) : frmCatalogue(QStringLiteral("frmAbility"), new clsAbility, parent)
{
    m_Ability = static_cast<clsAbility *>(catalogue());
    setSelectFirstKind(true);
}

frmPhrase::frmPhrase(QWidget *parent) : frmCatalogue(QStringLiteral("frmPhrase"), new clsPhrase, parent)
{
    m_Phrase = static_cast<clsPhrase *>(catalogue());
}

void frmPhrase::Modified()
{
    // m_Phrase is null until the constructor body has set it.
    if (currentPage() != DetailPage || !m_Phrase)
        return;
    // Without Autocoding, a typed text with a blank number leaves save disabled, although the
    // record has changed.
    const bool numbered = m_Phrase->Autocoding() || !TrimSpaces(txtNo->text()).isEmpty();
    ToolbarState::SetToolbarButtonEnabled(toolbar(), QStringLiteral("save"), numbered && m_Phrase->DataIsChanged());
}

void registerCatalogueWindows(FormRegistry &registry)
{
    registry.registerClass(QStringLiteral("frmKnowledge"), [] { return new frmKnowledge(); });
    registry.registerClass(QStringLiteral("frmAbility"), [] { return new frmAbility(); });
    registry.registerClass(QStringLiteral("frmPhrase"), [] { return new frmPhrase(); });
}

void registerCatalogueWindows()
{
    registerCatalogueWindows(FormRegistry::instance());
}
