#pragma once
#include <QDialog>
#include <QString>
#include <memory>

class QPushButton;
class QTableWidget;
class QuestionDetailSource;
class clsShowQuestionDetail;

// The question viewer: one question of the bank, read-only, in a grid. Callers set g_QuestionNo
// and g_QuestionTypeNo (and g_ParentNode), call g_ShowDetail(), then show the window modally.
class frmShowQuestionDetail : public QDialog {
    Q_OBJECT
public:
    explicit frmShowQuestionDetail(QWidget *parent = nullptr);
    ~frmShowQuestionDetail() override;

    QString g_QuestionNo;
    QString g_QuestionTypeNo;
    QString g_ParentNode;

    void g_ShowDetail();

    // Tests hand in their own source before the first g_ShowDetail.
    void setSource(std::unique_ptr<QuestionDetailSource> source);

    QTableWidget *flxGrid = nullptr;
    QPushButton *cmdExit = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutControls();

    std::unique_ptr<clsShowQuestionDetail> m_ShowDetail;
    std::unique_ptr<QuestionDetailSource> m_pendingSource;
};
