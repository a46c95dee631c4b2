#pragma once
// A named scalar item of a chip window: an integer, a real number or a byte
// string with limits, a read-only flag, an update mode, free attributes and an
// optional value translation table.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <limits>

#include "register/AttributeList.h"

class VariableTransfer;

class Variable : public QObject
{
    Q_OBJECT
public:
    enum Type { Unset = 0, Integer = 1, Real = 2, Bytes = 3 };
    // 1: signal_updateSet after every write, accepted or refused; 2: only after
    // an accepted write that changed the value; any other number: never.
    enum UpdateMode { UpdateAlways = 1, UpdateOnChange = 2 };

    Variable();
    Variable(double value, const QString& name, const QString& descr,
             double min = std::numeric_limits<double>::lowest(),
             double max = std::numeric_limits<double>::max());
    Variable(int value, const QString& name, const QString& descr,
             double min = std::numeric_limits<double>::lowest(),
             double max = std::numeric_limits<double>::max());
    explicit Variable(const QString& description);
    // Takes description, read-only flag, limits, type, value and bytes; empty
    // name, update mode 2, no table, no attributes; then emits signal_updateSet.
    Variable(const Variable& other);
    ~Variable() override;

    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    QString description() const { return m_description; }
    void setDescription(const QString& text) { m_description = text; }
    double value() const { return m_value; }
    QByteArray bytes() const { return m_bytes; }
    Type type() const { return m_type; }
    void setType(Type type) { m_type = type; }
    bool isUnset() const { return m_type == Unset; }
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    void setRange(double min, double max) { m_minimum = min; m_maximum = max; }
    int updateMode() const { return m_updateMode; }
    void setUpdateMode(int mode) { m_updateMode = mode; }
    VariableTransfer* transfer() const { return m_transfer; }
    bool hasTransfer() const { return m_transfer != nullptr; }
    // Takes ownership only when the variable has no table yet; otherwise
    // nothing changes and the table given stays the caller's.
    void setTransfer(VariableTransfer* table);
    QString attribute(const QString& key) const { return m_attributes.value(key); }
    void setAttribute(const QString& key, const QString& value) { m_attributes.insert(key, value); }
    // In the order the keys were given.
    QStringList attributeKeys() const { return m_attributes.keys(); }
    void reset();
    void connectUpdates(QObject* receiver, const char* setSlot, const char* getSlot);

    bool setValue(double value);
    bool setValue(int value);
    bool setBytes(const QByteArray& bytes);

    Variable& operator=(const Variable& other);
    Variable& operator=(int value);
    Variable& operator=(double value);
    Variable& operator=(const QByteArray& bytes);
    Variable& operator+=(double value);
    Variable& operator-=(double value);
    Variable& operator*=(double value);
    Variable& operator/=(double value);
    Variable& operator+=(const Variable& other) { return *this += other.m_value; }
    Variable& operator-=(const Variable& other) { return *this -= other.m_value; }
    Variable& operator*=(const Variable& other) { return *this *= other.m_value; }
    Variable& operator/=(const Variable& other) { return *this /= other.m_value; }
    bool operator==(const Variable& other) const { return m_value == other.m_value; }
    bool operator!=(const Variable& other) const { return !(*this == other); }
    bool operator==(double value) const { return m_value == value; }
    bool operator!=(double value) const { return !(*this == value); }
    bool operator>(double value) const { return m_value > value; }
    bool operator<(double value) const { return m_value < value; }

    // "i%1", "f%1" (exponent form, six digits) or "s%1"; empty when unset.
    static QString toTypedText(const Variable& v);
    static Variable fromTypedText(const QString& text);

    void parseDescription(const QString& text);

    bool setTranslated(const Variable& outside);
    bool setTranslated(const QByteArray& outside);
    bool setTranslated(const QString& outside);
    Variable translated() const;
    QString translatedText() const;

signals:
    void signal_updateSet(QString regname);
    void signal_updateGet(QString regname);

private:
    void takeValueOf(const Variable& other);

    int m_updateMode = UpdateOnChange;
    VariableTransfer* m_transfer = nullptr;
    QString m_description;
    QString m_name;
    QByteArray m_bytes;
    double m_value = 0;
    double m_minimum = std::numeric_limits<double>::lowest();
    double m_maximum = std::numeric_limits<double>::max();
    bool m_readOnly = false;
    Type m_type = Unset;
    AttributeList m_attributes;
};
