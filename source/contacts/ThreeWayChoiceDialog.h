#pragma once
// The question with three answers ("是", "否", "跳过") and the tick "以后都依次操作", asked for
// each item of a walk: deleting ticked members, replacing members found twice by an import.
// Each showing starts at "是" with the tick cleared; the close box answers without confirming.

#include "RepeatedQuestion.h"

#include <QDialog>
#include <QPointer>

namespace Ui { class ThreeWayChoiceDialog; }

class ThreeWayChoiceDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ThreeWayChoiceDialog(QWidget *parent = nullptr);
    ~ThreeWayChoiceDialog() override;

    Ui::ThreeWayChoiceDialog *m_ui;
    QString promptTitle;
    QString promptText;

    // Shows the question modally and gives the answer.
    ThreeWayAnswer ask(const QString &title, const QString &text);
    // The answer the controls hold now, with the result of the last showing.
    ThreeWayAnswer answer() const;
    // For a RepeatedQuestion of one walk.
    RepeatedQuestion::Asker asker();

protected:
    void showEvent(QShowEvent *event) override;
};

// Created at start-up; made on first use where start-up did not run (tests).
extern QPointer<ThreeWayChoiceDialog> g_threeWayChoiceDialog;
ThreeWayChoiceDialog *threeWayChoiceDialog();
