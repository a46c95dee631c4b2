#pragma once
// A chip register: an ordered list of one-bit fields (index 0 the least
// significant bit), built from description text, with value access by
// selector, bit bounds or number, one shared sub-register view, conversions,
// bit operations, text formatting and a checksum.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "register/AttributeList.h"
#include "register/RegisterField.h"

class Register : public QObject
{
    Q_OBJECT
public:
    enum Options { SameNameAllowed = 1, AbsolutePositions = 2, KeepDescription = 4 };
    // 0: signal_updateSet after every write; 1: only after a write that changed
    // a bit; any other number: never.
    enum UpdateMode { UpdateAlways = 0, UpdateOnChange = 1 };

    // A computed field reachable by name; owned by the register it is added to.
    class Virtual
    {
    public:
        virtual ~Virtual() = default;
        // Applies a written value.
        virtual void write(quint32 value) = 0;
        virtual quint32 value() const { return lastValue; }

        Register* owner = nullptr;
        quint32 lastValue = 0;     // the last value written
        bool readOnly = false;
        QString description;
    };

    explicit Register(QObject* parent = nullptr);
    Register(int bits, const QString& name, int options = SameNameAllowed);
    Register(const QString& description, const QString& name);
    // No parent, empty name, options 1, update mode 1; the other's bits.
    Register(const Register& other);
    ~Register() override;
    // The assignment rule with this register's signals blocked, then changed().
    Register& operator=(const Register& other);
    // setUInt(value, true).
    Register& operator=(quint32 value);

    // ---- description text ----
    bool setDescription(const QString& text);
    bool parseDescription(const QString& text, int insertAt = -1);
    bool addField(const QString& segment, int insertAt = -1);
    bool parseTaggedField(const QString& segment, int insertAt);
    bool parsePlainField(const QString& segment, int insertAt);

    // ---- names, flags, attributes ----
    void setName(const QString& name);
    QString name() const { return m_name; }
    QString description() const { return m_description; }
    int options() const { return m_options; }
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    void setUpdateMode(int mode) { m_updateMode = mode; }
    // On a view: the mode of the top owner.
    int updateMode() const;
    QString attribute(const QString& key) const { return m_attributes.value(key); }
    void setAttribute(const QString& key, const QString& value) { m_attributes.insert(key, value); }
    // In the order the keys were given.
    QStringList attributeNames() const { return m_attributes.keys(); }
    const AttributeList& attributes() const { return m_attributes; }
    quint32 attributeUInt(const QString& key) const { return parseUInt(attribute(key)); }
    // "0x" and hexadecimal digits, or decimal; anything else (or too large) gives 0.
    static quint32 parseUInt(const QString& text);

    // ---- bits ----
    int size() const { return int(m_fields.size()); }
    const QList<RegisterField*>& fields() const { return m_fields; }
    RegisterField* fieldAt(int i) const;
    int indexOf(const QString& name) const;
    bool contains(const QString& name) const { return indexOf(name) != -1; }
    int indexOfField(RegisterField* field) const;
    RegisterField* bit(const QString& name) const;
    QStringList fieldNames() const;
    bool isEmpty() const { return m_fields.isEmpty(); }
    int maxGroup() const;
    void resize(int n);
    void insertField(RegisterField* field, int index = -1);
    void removeField(RegisterField* field);
    void removeField(const QString& name);
    void clear();
    void renumberGroups();
    bool blockSignalsRecursive(bool block);
    void connectUpdates(QObject* receiver, const char* setSlot, const char* getSlot);

    // ---- the view ----
    void setOwner(Register* owner);
    Register* owner() const { return m_owner.data(); }
    Register* view() const { return m_view; }
    void addToView(RegisterField* field);
    void clearView();
    bool isSub() const { return m_isSub; }
    void setSub(bool sub) { m_isSub = sub; }
    void createSubView();

    // ---- value access ----
    // 0 and a debug line when the selector names nothing.
    quint32 value(const QString& selector);
    // The same read without the debug line: false, and *result untouched, when
    // the selector names no bit, range, field or virtual field of this register.
    bool findValue(const QString& selector, quint32* result);
    bool setValue(const QString& selector, quint32 value);
    bool setValue(int msb, int lsb, quint32 value);
    quint32 bits(int msb, int lsb) const;
    bool bitValue(int i) const;
    quint32 toUInt(bool lsbFirst = true) const;
    void setUInt(quint32 value, bool lsbFirst = true);
    bool setBit(int i, bool value);
    bool setBit(const QString& name, bool value);
    // Each returns the one shared view, refilled: it shows only the latest selection.
    Register* sub(const QString& name);
    Register* sub(const QStringList& items);
    Register* sub(int msb, int lsb);
    Register* subByAttribute(const QString& key, const QString& value);
    Register* subByAttribute(const QString& key, const QStringList& values);
    void subByGroup(Register* target, int group);
    void subByRange(Register* target, int from, int to);

    // ---- virtual fields ----
    bool addVirtual(const QString& name, const QString& text, Virtual* field);
    bool setVirtual(const QString& name, quint32 value);
    Virtual* virtualField(const QString& name) const { return m_virtuals.value(name, nullptr); }
    // Sorted by name.
    QStringList virtualNames() const { return m_virtuals.keys(); }
    bool setValues(const QString& text, const QString& itemSeparator, const QString& pairSeparator);

    // ---- conversions and bit operations ----
    QByteArray toBytes(bool lsbFirst, bool msbFirstInByte) const;
    QString toHex(bool lsbFirst, bool msbFirstInByte) const;
    QByteArray toBitString(bool lsbFirst) const;
    void setBitString(const QByteArray& text, bool lsbFirst);
    void reverse();
    bool setBytes(const QByteArray& bytes, int count = -1, int order = 1, bool msbFirstInByte = false);
    bool setHex(const QString& text, int count = -1, int order = 1, bool msbFirstInByte = false);
    void assignUInt(quint32 value);
    void andWith(const Register& other);
    void orWith(const Register& other);
    void xorWith(const Register& other);
    void andWith(quint32 value);
    void orWith(quint32 value);
    void xorWith(quint32 value);
    void invert();
    // A new register (the caller owns it) with every bit inverted.
    Register* inverted();
    void shiftUp(int count, bool fill);
    void shiftDown(int count, bool fill);
    bool equals(const Register& other) const;
    bool equals(quint32 value) const;
    bool differs(const Register& other) const { return !equals(other); }
    bool differs(quint32 value) const { return !equals(value); }
    bool sameLayout(const Register* other) const;
    static bool assignFrom(Register* target, const Register* source);
    void append(const Register& other);
    void fill(bool value, int to = -1, int from = 0);
    void valuesFromAttribute(const QString& key);
    bool isValidIndex(int i) const { return i >= 0 && i < size(); }
    quint32 toULong() const { return toUInt(true); }
    quint32 number() const { return toUInt(true); }
    explicit operator quint32() const { return toUInt(true); }
    explicit operator bool() const { return toUInt(true) != 0; }

    static quint32 bitStringToUInt(const QByteArray& text);
    static QByteArray bytesToBitString(const QByteArray& bytes, int length, int order);
    static QByteArray bitStringToBytes(const QByteArray& text, bool lsbFirst, bool msbFirstInByte);
    static QByteArray repeatBytes(const QByteArray& bytes, int n);
    static QByteArray stretchBits(const QByteArray& bytes, int n);

    // ---- text and checksum ----
    QString format(const QString& pattern, bool perField = false, bool withVirtual = false,
                   bool skipUnnamed = false) const;
    // The largest register a description may build (bits).
    static constexpr int MaxBits = 100000;

    quint32 crc(int width, quint32 seed, quint32 polynomial, bool padding, QString* trace = nullptr) const;

signals:
    void removed();
    void changed();
    void signal_updateSet(QString regname);
    void signal_updateGet(QString regname);

public slots:
    void sub_changed();

private:
    // Bit i of a 32-bit value; false outside 0..31.
    static bool valueBit(quint32 value, int i) { return i >= 0 && i < 32 && ((value >> i) & 1u); }
    Register* topOwner() const;
    // signal_updateSet by the given mode, sent by the register owning the bits.
    void emitUpdate(int mode, bool changedBits);
    bool placeField(const QString& name, int low, int high, quint32 value, bool constant,
                    const QString& descr, bool readOnly, const AttributeList* attrs, bool tagged,
                    int insertAt);
    void ensureView();
    void shiftBy(int count, bool fill, bool up);
    void forgetInDependents(RegisterField* field, int depth = 0);
    void forgetAllInDependents(int depth = 0);
    void addDependent(Register* dependent);
    bool inOwnerChain(const Register* other) const;

    QMap<QString, Virtual*> m_virtuals;
    int m_options = SameNameAllowed;
    QPointer<Register> m_owner;
    Register* m_view = nullptr;
    bool m_isSub = false;
    bool m_readOnly = false;
    int m_updateMode = UpdateOnChange;
    QString m_description;
    QString m_name;
    QList<RegisterField*> m_fields;
    AttributeList m_attributes;
    // Registers whose bit lists point at this register's bits (its view, the
    // targets of subByGroup/subByRange): a bit deleted here is taken out of them.
    QList<QPointer<Register>> m_dependents;
};
