#include "TableFileChooser.h"

#include "Dialogs.h"
#include "ExcelVersion.h"
#include "Log.h"
#include "PickedFile.h"
#include "SheetTableModel.h"
#include "TableFiles.h"
#include "TableSource.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTableView>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

using namespace Qt::StringLiterals;


TableFileChooser::TableFileChooser(QWidget *owner, TextHeadings headings, Failures failures)
    : m_owner(owner), m_headings(headings), m_failures(failures), m_model(new SheetTableModel())
{
}

TableFileChooser::~TableFileChooser()
{
    delete m_model;
}

bool TableFileChooser::isWorkbookName(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName.trimmed()).suffix().toLower();
    return suffix == u"xls"_s || suffix == u"xlsx"_s;
}

int TableFileChooser::excelVersion(const QString &code, const QString &routine)
{
    const int version = ExcelVersion::current();
    if (version == 0) {
        LogError(u"Code:%1,执行[%2]时发生错误,"_s.arg(code, routine) + ExcelVersion::missingText());
        Dialogs::messageBox(nullptr, u"请确认是否已安装Excel程序！"_s, u"号码处理"_s, Dialogs::Ok, Dialogs::Information);
    }
    return version;
}

QString TableFileChooser::importFilter(int excelVersion)
{
    QString filter = u"txt文件 (*.txt)|*.txt|csv文件 (*.csv)|*.csv"_s;
    if (excelVersion == 11)
        filter += u"|xls文件 (*.xls)|*.xls"_s;
    else if (excelVersion == 12 || excelVersion == 14)
        filter += u"|xls文件 (*.xls)|*.xls|xlsx文件 (*.xlsx) |*.xlsx"_s;
    return filter;
}

void TableFileChooser::attach(QLabel *sheetLabel, QComboBox *sheetCombo, QTableView *preview)
{
    m_sheetLabel = sheetLabel;
    m_sheetCombo = sheetCombo;
    m_preview = preview;
    if (m_preview)
        m_preview->setModel(m_model);
}

void TableFileChooser::sizePreview()
{
    if (!m_preview)
        return;
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_preview->setColumnWidth(c, 100);
}

QString TableFileChooser::askFileName(const QString &filter) const
{
    const QString chosen = Dialogs::getOpenFileName(m_owner, QString(), QString(), filter);
    // Said with its reason before anything is read: a FIFO, a device or a file larger than any
    // list would otherwise come out as a file that cannot be opened, or hold the window. Where
    // failures go to the log only, open() logs it.
    if (m_failures == Failures::Shown && !chosen.isEmpty()) {
        if (const QString refused = PickedFile::refusal(chosen.trimmed(), TableSource::MaxFileBytes);
            !refused.isEmpty()) {
            Dialogs::messageBox(m_owner, refused, u"提示"_s, Dialogs::Ok, Dialogs::Warning);
            return QString();
        }
    }
    return chosen;
}

bool TableFileChooser::fail(const QString &text, const QString &caption)
{
    release();
    if (m_failures == Failures::Shown)
        Dialogs::messageBox(m_owner, text, caption, Dialogs::Ok, Dialogs::Error);
    return false;
}

bool TableFileChooser::openFile(const QString &fileName)
{
    release();
    const QString name = fileName.trimmed();
    if (name.isEmpty())
        return false;
    // Said with its reason before anything is read: a FIFO, a device or a file larger than any
    // list would otherwise come out as a file that cannot be opened, or hold the window.
    if (const QString refused = PickedFile::refusal(name, TableSource::MaxFileBytes); !refused.isEmpty()) {
        LogError(refused);
        return fail(refused, u"提示"_s);
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto cursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    m_workbook = isWorkbookName(name);
    if (!m_workbook) {
        TableSource table;
        const bool opened = m_headings == TextHeadings::FirstLine ? TableFiles::openTextWithHeadings(name, table)
                                                                  : TableFiles::openText(name, table);
        if (!opened || !m_model->load(table))
            return fail(u"不能打开文件！"_s, u"系统错误"_s);
        m_fileName = name;
        return true;
    }
    QStringList sheets;
    if (!TableFiles::listSheets(name, &sheets))
        return fail(u"请确认文件是否被其他应用程序占用！"_s, u"系统错误"_s);
    if (sheets.isEmpty()) {
        const QString why = u"工作簿中没有工作表"_s;
        LogError(u"Code:19501,执行[Tfrm_ImportLinkMan1.btnOpenFileClick]时发生错误,"_s + why);
        release();
        if (m_failures == Failures::Shown)
            Dialogs::messageBox(m_owner, why, u"提示"_s);
        return false;
    }
    m_fileName = name;
    m_sheets = sheets;
    if (!openSheet(sheets.constFirst())) {
        m_workbook = true;
        return fail(u"请确认文件是否被其他应用程序占用！"_s, u"系统错误"_s);
    }
    return true;
}

bool TableFileChooser::open(const QString &fileName)
{
    const bool workbook = isWorkbookName(fileName);
    if (m_sheetLabel)
        m_sheetLabel->setVisible(workbook);
    if (m_sheetCombo)
        m_sheetCombo->setVisible(workbook);
    const bool opened = openFile(fileName);
    if (m_sheetCombo) {
        m_sheetCombo->clear();
        m_sheetCombo->addItems(m_sheets);
        if (m_sheetCombo->count() > 0)
            m_sheetCombo->setCurrentIndex(0);
    }
    if (opened)
        sizePreview();
    return opened;
}

bool TableFileChooser::openListedSheet(int index)
{
    if (!m_sheetCombo || index < 0 || index >= m_sheetCombo->count())
        return false;
    if (!openSheet(m_sheetCombo->itemText(index)))
        return false;
    sizePreview();
    return true;
}

bool TableFileChooser::openSheet(const QString &sheet)
{
    if (!m_workbook || m_fileName.isEmpty())
        return false;
    TableSource table;
    if (!TableFiles::openSheet(m_fileName, sheet, table) || !m_model->load(table)) {
        m_model->clear();
        m_sheet.clear();
        return false;
    }
    m_sheet = sheet;
    return true;
}

void TableFileChooser::release()
{
    m_model->clear();
    m_fileName.clear();
    m_sheets.clear();
    m_sheet.clear();
    m_workbook = false;
}

std::unique_ptr<SheetTableModel> TableFileChooser::takeModel()
{
    std::unique_ptr<SheetTableModel> taken(m_model);
    m_model = new SheetTableModel();
    if (m_preview)
        m_preview->setModel(m_model);
    release();
    return taken;
}

QStringList TableFileChooser::columnNames() const
{
    return m_model->columnNames();
}

bool TableFileChooser::hasRows() const
{
    return m_model->rowCount() > 0;
}
