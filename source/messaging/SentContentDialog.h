#pragma once
// The sent-content dialog of the compose window's "已发送内容": the logged-in user's packages
// (send time and text), optionally between two dates, to put one text back into the message or
// to remove a package from the local record.

#include <QDialog>
#include <QPointer>

namespace Ui { class SentContentDialog; }

class Dataset;
class DatasetModel;
class QMenu;

class SentContentDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SentContentDialog(QWidget *parent = nullptr);
    ~SentContentDialog() override;

    Ui::SentContentDialog *m_ui;

    // Shows the dialog modally. True when "插入" closed it, with the chosen text in *text.
    bool choose(QString *text);
    // The records the list shows (the data module's T_MsgRecord); null before the first search.
    Dataset *records() const { return m_records; }

public slots:
    void search();
    void rowChosen();
    void deleteRecord();
    void insertText();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool attachRecords();
    void showContextMenu(const QPoint &pos);
    int selectedRow() const;

    Dataset *m_records = nullptr;
    DatasetModel *m_model = nullptr;
    QMenu *m_contextMenu;
    QString m_chosenText;
};

extern QPointer<SentContentDialog> g_sentContentDialog;
