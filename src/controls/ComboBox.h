#pragma once
// The data-bound selection box: in index mode its value is the current index;
// in data mode (items filled from a map) the number of the current item or,
// text-editable, the number typed (an engineering prefix letter allowed).
#include <QComboBox>
#include <QMap>

#include "controls/DataControl.h"

namespace CustomControls {

class ComboBox : public DataControl<QComboBox>
{
    Q_OBJECT
public:
    explicit ComboBox(QWidget* parent = nullptr);
    ~ComboBox() override;

    // The binding's editable state (read-only stops mouse presses). Qt's own
    // text-editable property is QComboBox::setEditable / QComboBox::isEditable:
    // call it qualified, as these two hide it.
    bool isEditable() override;
    void setEditable(bool editable) override;
    void setValue(double value) override;
    double value() override;

    void setItemsFromMap(const QMap<int, QString>& items);
    QString formatValue(double value);
    double parseValue(const QString& text);
    static int prefixIndex(const QString& text);
    void markEdited();
    void clearEdited();
    bool selectNumber(double value);
    int currentTextIndex();
    bool selectText(const QString& text);
    bool selectData(const QByteArray& data);

    bool isEngineering() const { return m_engineering; }
    void setEngineering(bool on) { m_engineering = on; }
    bool isDataMode() const { return m_dataMode; }
    bool isEdited() const { return m_edited; }
    // The value in decimal, hexadecimal and binary between the accessible
    // name and the description; reading the value ends the edited mark.
    QString toolTipText() override;

signals:
    void signal_activated();

private slots:
    void slot_activated();
    void slot_TextChanged();

protected:
    // Read-only, the box ignores every mouse press, the Ctrl drag included;
    // its keys and wheel still change the item.
    bool ignoresPress() const override { return m_readOnly; }
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool m_readOnly = false;
    bool m_engineering = true;
    bool m_dataMode = false;
    bool m_edited = false;
};

} // namespace CustomControls
