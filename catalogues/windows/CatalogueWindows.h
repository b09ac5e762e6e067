#pragma once
#include "frmCatalogue.h"

class FormRegistry;
class clsAbility;
class clsKnowledge;
class clsPhrase;

// 知识点管理: the knowledge points with their categories.
class frmKnowledge : public frmCatalogue {
    Q_OBJECT
public:
    explicit frmKnowledge(QWidget *parent = nullptr);
    clsKnowledge *m_Knowledge = nullptr;
};

// 能力管理: the abilities with their categories; a read selects the first category.
class frmAbility : public frmCatalogue {
    Q_OBJECT
public:
    explicit frmAbility(QWidget *parent = nullptr);
    clsAbility *m_Ability = nullptr;
};

// 片语资料: the phrases. Save needs a number as well as a change.
class frmPhrase : public frmCatalogue {
    Q_OBJECT
public:
    explicit frmPhrase(QWidget *parent = nullptr);
    clsPhrase *m_Phrase = nullptr;

    void Modified() override;
};

// Registers the three catalogue windows with the window registry, which turns on the commands that
// open them. Safe to call again.
void registerCatalogueWindows(FormRegistry &registry);
void registerCatalogueWindows();
