#pragma once
// A window that lists every key of the program's settings file with a line
// edit for its value and writes the file back whenever an edit is finished.
// It is an applet without registers, variables or functions; it talks to no
// hardware.
#include <QMap>
#include <QVariant>

#include "applet/Applet.h"

class QGridLayout;
class QLineEdit;
class QScrollArea;
class Register;

class Settings : public Applet
{
    Q_OBJECT
public:
    // The form's widgets, by their object names.
    struct Form
    {
        QGridLayout* gridLayout = nullptr;
        QScrollArea* scrollArea = nullptr;
        QWidget* scrollAreaWidgetContents = nullptr;
        QGridLayout* gridLayout_2 = nullptr;
    };

    explicit Settings(QWidget* parent = nullptr);
    ~Settings() override;

    QVariant run(const QString& function, const QVariant& p1 = QVariant(), const QVariant& p2 = QVariant(),
                 const QVariant& p3 = QVariant(), const QVariant& p4 = QVariant(),
                 const QVariant& p5 = QVariant()) override;
    bool transfer(int mode, const QString& names) override;
    void onSuspend() override;
    void onResume() override;
    bool init() override;

    // (Re)builds one row per key of the file.
    void loadKeys();
    // Writes every editor's text back; a write that fails is reported in the
    // log window. Returns whether the settings were stored (in memory where
    // the file is not used).
    bool saveKeys();
    // The text of the key's line edit; empty when the key has no editor.
    QString findEditor(const QString& key) const;

    // The file the window edits: the running program's settings file.
    static QString filePath();
    const Form& form() const { return *m_form; }
    QLineEdit* editor(const QString& key) const { return m_editors.value(key, nullptr); }
    QStringList keys() const { return m_editors.keys(); }

private slots:
    void slot_le_editingFinished();

private:
    Form* m_form = nullptr;
    QMap<QString, QLineEdit*> m_editors;
    // What each key held and the text its editor was given, so an untouched
    // value goes back as it came (a list stays a list).
    QMap<QString, QVariant> m_loaded;
    QMap<QString, QString> m_shown;
};

// An example register "EXAMPLE" built from "bit[0:1]", kept for the life of
// the process. Nothing reads or changes it.
Register& exampleRegister();
