#pragma once
// The phrase manager: a tree of phrase types beside a grid of phrases, with commands to add and
// delete types and to add, edit and delete phrases. The main window makes it on the first use
// of its phrase page and keeps it; its tree is built once and afterwards changed node by node.

#include <QPointer>
#include <QWidget>

namespace Ui { class PhraseManagerWindow; }

class LineInputDialog;
class PhraseBook;
class QTreeWidgetItem;

class PhraseManagerWindow : public QWidget
{
    Q_OBJECT
public:
    explicit PhraseManagerWindow(QWidget *parent = nullptr);
    ~PhraseManagerWindow() override;

    Ui::PhraseManagerWindow *m_ui;
    PhraseBook *book() const { return m_book; }
    QTreeWidgetItem *rootNode() const { return m_root; }

public slots:
    void typeChosen();
    void addType();
    void deleteType();
    void addPhrase();
    void editPhrase();
    void deletePhrase();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Logs and shows why a phrase could not be stored; answers false for the editor, which stays
    // open with the text.
    bool phraseNotStored(QWidget *editor, const QString &error);
    void loadTypes();
    QTreeWidgetItem *addTypeNode(const QString &name);
    // The selected type node; null for the root or no selection.
    QTreeWidgetItem *selectedType() const;
    void showPhrases();

    PhraseBook *m_book;
    QTreeWidgetItem *m_root = nullptr;
    QPointer<LineInputDialog> m_typeDialog;
};

extern QPointer<PhraseManagerWindow> g_phraseManager;
