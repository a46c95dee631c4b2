#pragma once
// The data-bound entry field for real numbers, shown with an engineering
// prefix letter ("1.50k", "4.70m") and read in the forms "1.5k", "4k7" and
// plain numbers.
#include <QLineEdit>

#include "controls/DataControl.h"
#include "controls/WheelAccumulator.h"

class QMenu;
class QActionGroup;

namespace CustomControls {

struct EngineeringPrefix
{
    char letter;    // ' ' for the entry without a prefix
    double factor;
};

// G, M, k, blank, m, u, n, p (the text "GMk munp"); index 3 is no prefix.
extern const EngineeringPrefix engineeringPrefixes[8];
constexpr int engineeringPrefixCount = 8;
constexpr int engineeringNoPrefix = 3;

class RealEdit : public DataControl<QLineEdit>
{
    Q_OBJECT
public:
    explicit RealEdit(QWidget* parent = nullptr);
    ~RealEdit() override;

    bool isEditable() override;
    void setEditable(bool editable) override;
    void setValue(double value) override;
    double value() override;
    // A prefix letter in the designer's text turns engineering on; in plain
    // mode the text's decimals become the precision.
    void prepare() override;

    // Decimals shown (kept within 0 to 15); shows the value again.
    void setPrecision(int decimals);
    int precision() const { return m_precision; }
    double step() const { return m_step; }
    bool isEngineering() const { return m_engineering; }
    void setEngineering(bool on) { m_engineering = on; }
    bool isEdited() const { return m_edited; }
    QString description() const { return toolTip(); }
    int currentPrefixIndex() const { return m_prefixIndex; }

    // Text form of a value with the prefix chosen before rounding; sets the prefix index.
    QString formatValue(double value, int decimals);
    // Reads a text (plain, "1.5k", "4k7"); 0 when unreadable; sets the prefix index.
    double parseValue(const QString& text);
    // The last engineeringPrefixes entry whose letter the text contains; 3 when none.
    static int prefixIndex(const QString& text);

    void markEdited();
    void clearEdited();

signals:
    void signal_activated();

private slots:
    void slot_CustomPrecision();
    void slot_TextChanged();
    void slot_triggered();

protected:
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    // One step of size s (in units of the last decimal) scaled by the prefix,
    // with the finer unit taken when stepping down from a prefix boundary.
    double steppedValue(double steps);
    static int decimalsOf(const QString& text);

    int m_precision = 2;
    double m_step = 0.01;
    int m_prefixIndex = engineeringNoPrefix;
    bool m_engineering = true;
    bool m_edited = false;
    double m_storedValue = 0.0;
    bool m_focused = false;
    QMenu* m_menu = nullptr;
    QActionGroup* m_actionGroup = nullptr;
    static WheelAccumulator s_wheel;
};

} // namespace CustomControls
