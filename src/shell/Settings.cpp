/*
 * Builds a form from the entries of the settings file and stores the values back when an edit
 * ends. Loading fills three maps with the same keys: the editor, the value as read and the text
 * shown for it. Saving walks the editors and uses the other two maps to decide whether a value
 * goes back unchanged, as a list or as plain text. Finishing an edit in one row therefore stores
 * all the rows, not just that one.
 */
#include "shell/Settings.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "platform/LogSink.h"
#include "platform/SettingsFile.h"
#include "register/Register.h"

namespace {

// A value as the line edit shows it; a list (a value with commas) as its
// items joined by ", ", the way the file writes it.
QString textOf(const QVariant& value)
{
    // A list holding "a" and "b" is shown as "a, b"; saveKeys splits at the commas and trims the
    // blanks to get the items back.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

} // namespace

Settings::Settings(QWidget* parent)
    : Applet(parent), m_form(new Form)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Settings"));
    resize(310, 537);
    m_form->gridLayout = new QGridLayout(this);
    m_form->gridLayout->setObjectName(QStringLiteral("gridLayout"));
    m_form->scrollArea = new QScrollArea(this);
    m_form->scrollArea->setObjectName(QStringLiteral("scrollArea"));
    m_form->scrollArea->setWidgetResizable(true);
    m_form->scrollAreaWidgetContents = new QWidget();
    m_form->scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    m_form->scrollAreaWidgetContents->setGeometry(QRect(0, 0, 290, 517));
    m_form->gridLayout_2 = new QGridLayout(m_form->scrollAreaWidgetContents);
    m_form->gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    m_form->scrollArea->setWidget(m_form->scrollAreaWidgetContents);
    m_form->gridLayout->addWidget(m_form->scrollArea, 0, 0, 1, 1);
    setWindowTitle(QCoreApplication::translate("Settings", "Settings"));
    setWindowTitle(QStringLiteral("Settings"));
    connectToLogSink(this);
}

Settings::~Settings()
{
    // Frees only the struct of pointers; the widgets belong to their Qt parents.
    delete m_form;
}

QVariant Settings::run(const QString&, const QVariant&, const QVariant&, const QVariant&, const QVariant&,
                       const QVariant&)
{
    return QVariant(false);
}

bool Settings::transfer(int, const QString&)
{
    return false;
}

void Settings::onSuspend()
{
}

void Settings::onResume()
{
}

bool Settings::init()
{
    loadKeys();
    return true;
}

QString Settings::filePath()
{
    // The program's own settings file (its name lower-cased), not a file
    // named after the Qt application name, which differs in letter case.
    return settingsFilePath();
}

void Settings::loadKeys()
{
    // takeWidget() hands ownership to the caller, so the old page is deleted here, and its rows
    // and editors go with it. The maps must be emptied before anything looks up a key, or they
    // would hand out pointers to deleted editors.
    if (QWidget* old = m_form->scrollArea->takeWidget()) {
        delete old;
        m_form->scrollAreaWidgetContents = nullptr;
        m_form->gridLayout_2 = nullptr;
    }
    m_editors.clear();
    m_loaded.clear();
    m_shown.clear();

    auto* contents = new QWidget();
    auto* contentLayout = new QVBoxLayout(contents);
    // The layout is already installed at this point, since QScrollArea does not show a widget
    // whose layout is added after setWidget().
    m_form->scrollArea->setWidget(contents);

    // Through the settings' own road: a name that is not a regular file is
    // never opened, and the window then shows the settings kept in memory.
    for (const SettingsFile::Entry& entry : SettingsFile::entries()) {
        const QString& key = entry.first;
        const QVariant& value = entry.second;
        auto* row = new QWidget(contents);
        auto* rowLayout = new QHBoxLayout(row);
        contentLayout->addWidget(row);
        auto* edit = new QLineEdit(row);
        // setText() does not emit editingFinished, so filling the rows below does not trigger a
        // save.
        connect(edit, &QLineEdit::editingFinished, this, &Settings::slot_le_editingFinished);
        auto* label = new QLabel(row);
        rowLayout->addWidget(label);
        rowLayout->addWidget(edit);
        const QString text = textOf(value);
        edit->setText(text);
        // Plain text: a key is shown as it is, markup characters included.
        label->setTextFormat(Qt::PlainText);
        label->setText(key);
        m_editors.insert(key, edit);
        m_loaded.insert(key, value);
        m_shown.insert(key, text);
    }
}

bool Settings::saveKeys()
{
    QList<SettingsFile::Entry> values;
    for (auto it = m_editors.constBegin(); it != m_editors.constEnd(); ++it) {
        const QString text = it.value()->text();
        const QVariant loaded = m_loaded.value(it.key());
        // An untouched row returns the value exactly as read, keeping its type. The comparison is
        // with the text from loading, so typing the original text again also restores the original
        // value.
        if (text == m_shown.value(it.key()) && loaded.isValid()) {
            values.append({it.key(), loaded});
        } else if (loaded.typeId() == QMetaType::QStringList) {
            // Empty items are kept, so "1, ,3" becomes three items with an empty one in the
            // middle. A cleared field gives a list of one empty item, not an empty list.
            QStringList items = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
            for (QString& item : items)
                item = item.trimmed();
            values.append({it.key(), items});
        } else {
            // An edited value that was not a list is stored as a string, whatever type it had when
            // read.
            values.append({it.key(), text});
        }
    }
    QString why;
    if (!SettingsFile::store(values, {}, &why)) {
        SettingsFile::report(QStringLiteral("Settings not stored: %1").arg(why));
        return false;
    }
    return true;
}

QString Settings::findEditor(const QString& key) const
{
    // The null default lets an unknown key return an empty string, which looks the same as an
    // editor with no text.
    const QLineEdit* edit = m_editors.value(key, nullptr);
    return edit ? edit->text() : QString();
}

void Settings::slot_le_editingFinished()
{
    saveKeys();
}

Register& exampleRegister()
{
    static Register example(QStringLiteral("bit[0:1]"), QStringLiteral("EXAMPLE"));
    return example;
}
