#pragma once

#include <map>
#include <string>
#include <vector>

struct lua_State;

namespace Qel
{

// A native deep copy of a Lua table, for code that walks nested parameters
// after the Lua stack is gone. Nodes own their children.
class ValueNode
{
public:
    enum Kind
    {
        kNumber = 0,
        kString = 1,
        kMap = 2,
        kLightUserdata = 5,
        kBoolean = 6,
    };

    explicit ValueNode(int kind) : fKind(kind) {}
    virtual ~ValueNode() = default;
    ValueNode(const ValueNode&) = delete;
    ValueNode& operator=(const ValueNode&) = delete;

    virtual const void* GetValue() const = 0;
    virtual ValueNode* Clone() const = 0;
    int GetKind() const { return fKind; }

private:
    int fKind;
};

class ValueNodeNumber : public ValueNode
{
public:
    explicit ValueNodeNumber(double value) : ValueNode(kNumber), fValue(value) {}
    const void* GetValue() const override { return &fValue; }
    ValueNode* Clone() const override { return new ValueNodeNumber(fValue); }
    double GetNumber() const { return fValue; }

private:
    double fValue;
};

class ValueNodeString : public ValueNode
{
public:
    explicit ValueNodeString(const std::string& value) : ValueNode(kString), fValue(value) {}
    const void* GetValue() const override { return &fValue; }
    ValueNode* Clone() const override { return new ValueNodeString(fValue); }
    std::string GetString() const { return fValue; }

private:
    std::string fValue;
};

class ValueNodeLightUserdata : public ValueNode
{
public:
    explicit ValueNodeLightUserdata(void* value) : ValueNode(kLightUserdata), fValue(value) {}
    const void* GetValue() const override { return fValue; }
    ValueNode* Clone() const override { return new ValueNodeLightUserdata(fValue); }

private:
    void* fValue;
};

class ValueNodeBoolean : public ValueNode
{
public:
    explicit ValueNodeBoolean(bool value) : ValueNode(kBoolean), fValue(value) {}
    const void* GetValue() const override { return &fValue; }
    ValueNode* Clone() const override { return new ValueNodeBoolean(fValue); }
    bool GetBoolean() const { return fValue; }

private:
    bool fValue;
};

class ValueNodeMap : public ValueNode
{
public:
    typedef std::map<std::string, ValueNode*> Map;

    ValueNodeMap() : ValueNode(kMap) {}
    // Copies the Lua table at index: string keys as they are, number keys
    // as their shortest exact text ("1", "0.5", "1234567"); booleans,
    // numbers, strings, light userdata and tables (a table already being
    // copied further up is skipped, so a table holding itself ends).
    ValueNodeMap(lua_State* L, int index);
    ~ValueNodeMap() override;

    const void* GetValue() const override { return &fMap; }
    ValueNode* Clone() const override;

    // The child under key; a missing key is added with no child (null).
    ValueNode* GetValue(const std::string& key);
    std::vector<std::string> GetKeys() const;
    // Takes the node; a node already under key is deleted.
    void Set(const std::string& key, ValueNode* node);

    // The text a number key becomes.
    static std::string KeyForNumber(double value);

private:
    void Read(lua_State* L, int index, std::vector<const void*>& path);

    Map fMap;
};

} // namespace Qel
