#pragma once
// Main_UI.xml: the menu, tool bar and navigation bar of the main window, with each item bound
// to a command by its event id. This reads the file into a plain description; the main window
// builds its bars from it.

#include <QList>
#include <QString>

struct MainUiMenuItem
{
    QString title;
    bool enabled = true;
    bool checked = false;
    QString eventId;    // as written; it selects the command
    int eventValue = 0; // as a number; it decides the hiding rule
};

struct MainUiMenu
{
    QString title;
    bool enabled = true;
    QList<MainUiMenuItem> items;
};

struct MainUiToolButton
{
    enum Kind { Button, DropDown, Separator };
    QString title;
    bool enabled = true;
    QString eventId;
    int eventValue = 0;
    QString popupMenu;     // name of a popup menu of the main window; empty: none
    int imageIndex = -1;   // -1: no picture
    Kind kind = Separator;
};

struct MainUiGroupItem
{
    QString title;
    int imageIndex = 0;
    QString eventId;
    int eventValue = 0;
};

struct MainUiGroup
{
    QString title;
    int captionImageIndex = 0;
    QList<MainUiGroupItem> items;
};

struct MainUiDocument
{
    QList<MainUiMenu> menus;
    QString toolBarImages;
    QList<MainUiToolButton> toolButtons;  // in document order
    QString largeImages;
    QString smallImages;
    QString navigationStyle;
    QList<MainUiGroup> groups;
};

struct MainUiReadResult
{
    enum Status {
        Ok,
        LoadFailed,   // missing, unreadable or not well-formed
        BuildFailed   // well-formed, but breaks a rule of the vocabulary
    };
    Status status = Ok;
    QString errorText;
};

MainUiReadResult ReadMainUiFile(const QString &fileName, MainUiDocument *document);
MainUiReadResult ReadMainUiBytes(const QByteArray &bytes, MainUiDocument *document);
