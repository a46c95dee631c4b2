#pragma once
// The data-bound entry field for unsigned 32-bit integers, shown and typed in
// decimal, "0x" hexadecimal or "0b" binary. A typed value shows blue until it
// is applied (Return or leaving the field), an unreadable text red.
#include <QLineEdit>

#include "controls/DataControl.h"
#include "controls/WheelAccumulator.h"

namespace CustomControls {

class LineEdit : public DataControl<QLineEdit>
{
    Q_OBJECT
public:
    explicit LineEdit(QWidget* parent = nullptr);
    ~LineEdit() override;

    bool isEditable() override;
    void setEditable(bool editable) override;
    void setValue(double value) override;
    double value() override;
    // 0: the field part; 2: the whole name; any other number the item part.
    QString bindingName(int part) override;
    // Binding starts from a clean field: the edited and error marks go first.
    void connectTrigger(const char* slot, QObject* receiver) override;

    // Display radix: 10, 16 or 2. Setting it shows the value again.
    int radix() const { return m_radix; }
    void setRadix(int radix);
    // Sets the unreadable-text mark and updates the style.
    void setError(bool error);
    bool isError() const { return m_error; }
    bool isEdited() const { return m_edited; }
    // Reads text as an unsigned number in the current radix, after dropping a
    // leading "0x" or "0b"; the radix is not changed.
    quint32 toNumber(const QString& text, bool* ok = nullptr) const;
    // The value in decimal, hexadecimal and binary between the accessible
    // name and the description.
    QString toolTipText() override;

    // The text form of a value in a radix: "255", "0xFF", "0b11111111".
    static QString textForm(quint32 value, int radix);

signals:
    void signal_activated();
    void focusIn();
    void focusOut();
    void updateState();

private slots:
    void slot_TextChanged();
    void slot_triggered();
    void slot_updateState();

protected:
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    quint32 m_value = 0;
    int m_radix = 10;
    bool m_edited = false;
    bool m_error = false;
    bool m_focused = false;
    // Shared by every line edit of the process: a wheel turn begun over one
    // field goes on counting over the next.
    static WheelAccumulator s_wheel;
};

} // namespace CustomControls
