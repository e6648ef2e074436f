#pragma once
// One box of stored MMS packages ("草稿箱", "已发送" or "垃圾箱"): send or forward a package
// through the compose window, edit, preview, export, delete, restore and empty the trash.

#include <QDialog>
#include <QPointer>

namespace Ui { class MmsBoxesWindow; }

class ComposeWindow;
class MmsBoxModel;
struct MmsFileRow;

class MmsBoxesWindow : public QDialog
{
    Q_OBJECT
public:
    MmsBoxesWindow(ComposeWindow *compose, const QString &boxName, QWidget *parent = nullptr);
    ~MmsBoxesWindow() override;

    // Frees the window of the previous opening, creates one for this box and shows it modally.
    static void open(ComposeWindow *compose, const QString &boxName);
    static MmsBoxesWindow *current();

    QString boxName() const { return m_box; }
    MmsBoxModel *model() const { return m_model; }
    // The current row, or -1 when the box is empty.
    int currentRow() const;

public slots:
    void sendOrRestore();
    void editPackage();
    void deletePackage();
    void exportPackage();
    void previewPackage();
    void emptyTrash();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void openBox();
    // The package text of the current row, read by its AutoID; false when it cannot be read
    // (already shown).
    bool readPackage(int row, QByteArray *text);
    // The check the editor and the preview make before they use a package; a package that
    // fails it is refused with the codec's error (caption "提示").
    bool checkPackage(const QByteArray &text);
    void postToCompose(int type) const;
    void refreshCompose() const;
    void showDatabaseError(const QString &error);

    Ui::MmsBoxesWindow *m_ui;
    QPointer<ComposeWindow> m_compose;
    QString m_box;
    MmsBoxModel *m_model;
};
