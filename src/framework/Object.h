#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

class CArchive;
class CObject;

// Set in a schema number when a class reads files of other schemas itself.
inline constexpr std::uint32_t VERSIONABLE_SCHEMA = 0x80000000u;

// What the program knows about a class at run time: its name, the size of its
// objects, its schema and, for classes read from files, a factory. The name
// is part of the document format: it is written into every file.
struct CRuntimeClass
{
    const char* m_lpszClassName;
    std::size_t m_nObjectSize;
    std::uint32_t m_wSchema; // 0xFFFF: not serialisable
    std::unique_ptr<CObject> (*m_pfnCreateObject)();

    bool IsSerializable() const { return m_wSchema != 0xFFFF; }
    std::unique_ptr<CObject> CreateObject() const;

    // The serialisable class registered under exactly this name, or null.
    static const CRuntimeClass* FromName(std::string_view name);
    // Makes a class findable by name; done once per class at start-up.
    static void Register(const CRuntimeClass* pClass);
};

class CObject
{
public:
    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const = 0;
    virtual void Serialize(CArchive& ar);
};

#define RUNTIME_CLASS(Class) (&Class::classRuntime)

#define DECLARE_SERIAL(Class)                                          \
public:                                                                \
    static const CRuntimeClass classRuntime;                           \
    const CRuntimeClass* GetRuntimeClass() const override;             \
    static std::unique_ptr<CObject> CreateObject();

#define DECLARE_DYNAMIC(Class)                                         \
public:                                                                \
    static const CRuntimeClass classRuntime;                           \
    const CRuntimeClass* GetRuntimeClass() const override;

// Defines the class record and registers it by name, so that a file that
// names the class can be read.
#define IMPLEMENT_SERIAL(Class, schema)                                          \
    const CRuntimeClass Class::classRuntime {                                    \
        #Class, sizeof(Class), (schema), &Class::CreateObject };                 \
    const CRuntimeClass* Class::GetRuntimeClass() const { return &classRuntime; } \
    std::unique_ptr<CObject> Class::CreateObject() { return std::make_unique<Class>(); } \
    namespace {                                                                  \
    const bool Class##_registered = (CRuntimeClass::Register(&Class::classRuntime), true); \
    }

#define DECLARE_DYNCREATE(Class) DECLARE_SERIAL(Class)

// Creatable by the factory but never named in a file.
#define IMPLEMENT_DYNCREATE(Class)                                               \
    const CRuntimeClass Class::classRuntime {                                    \
        #Class, sizeof(Class), 0xFFFF, &Class::CreateObject };                   \
    const CRuntimeClass* Class::GetRuntimeClass() const { return &classRuntime; } \
    std::unique_ptr<CObject> Class::CreateObject() { return std::make_unique<Class>(); }

#define IMPLEMENT_DYNAMIC(Class)                                                 \
    const CRuntimeClass Class::classRuntime { #Class, sizeof(Class), 0xFFFF, nullptr }; \
    const CRuntimeClass* Class::GetRuntimeClass() const { return &classRuntime; }
