#pragma once
// The log window: shows and counts every log line of the program, keeps the
// error, warning and information counters shown in the main window's status
// bar, plays the error melody while the horn is on, and sends the text of its
// command line straight to the controller.
#include <QMap>
#include <QString>
#include <QStringList>

#include "applet/Applet.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class LogText;

// The level of a log line; every signal carries it as a plain int.
enum LogType {
    LogInformation = 0,
    LogReceived = 1,
    LogSent = 2,
    LogWarning = 3,
    LogError = 4
};

class Logs : public Applet
{
    Q_OBJECT
public:
    explicit Logs(QWidget* parent = nullptr);
    ~Logs() override;

    bool init() override;

    void updateStatus();
    void resetCounters();
    // direction 0: controller words toward the user; 1: back toward the controller.
    QString translate(const QString& text, int direction);
    void setTranslations(const QStringList& controllerWords, const QStringList& shownWords);

    int errorCount() const { return m_errors; }
    int warningCount() const { return m_warnings; }
    int informationCount() const { return m_information; }

    // The widgets the window hands to the main window's status bar and its parts.
    QPushButton* hornButton() const { return m_horn; }
    QLabel* statusLabel() const { return m_status; }
    LogText* logText() const { return m_text; }
    QLineEdit* commandLine() const { return m_command; }

    // The melody played for every error line while the horn is on.
    static const char* errorMelody();

    // The view keeps the newest lines up to the INI setting "log_max_lines"
    // (group "General"); older lines leave the view, never the log file.
    static constexpr int DefaultMaxLines = 20000;
    int maxLines() const;
    // Traffic and warning lines longer than this are shown cut, with a marker.
    static constexpr int MaxShownLength = 2000;
    // The text as the view shows it: whole, or cut at a safe point with a marker.
    static QString shownText(const QString& text);

    // The bytes the command line sends for a text: "<cr>" marks line ends,
    // one "\n" is appended unless the text ends with "<cr>".
    QByteArray commandBytes(const QString& text);

public slots:
    void slot_addLog(int type, QString text);

private slots:
    void slot_pbClear_clicked();
    void slot_ControllerSend();
    void slot_ResetStatus();

private:
    void buildUi();
    bool isOpen() const;
    bool fromControllerLink() const;

    QMap<QString, QString> m_translations;
    int m_errors = 0;
    int m_information = 0;
    int m_warnings = 0;
    QGridLayout* m_grid = nullptr;
    QPushButton* m_clear = nullptr;
    QLineEdit* m_command = nullptr;
    QLabel* m_status = nullptr;
    QCheckBox* m_translater = nullptr;
    LogText* m_text = nullptr;
    QPushButton* m_horn = nullptr;
};
