/*
 * Keeps the process-wide list of class records through which a name read at run time leads to a
 * factory and a new object.
 */
#include "framework/Object.h"

#include <cstring>
#include <vector>

namespace {

std::vector<const CRuntimeClass*>& Registry()
{
    // Built on first use, because registrations run during static initialisation, whose order
    // across source files is not fixed.
    static std::vector<const CRuntimeClass*> classes;
    return classes;
}

} // namespace

std::unique_ptr<CObject> CRuntimeClass::CreateObject() const
{
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

const CRuntimeClass* CRuntimeClass::FromName(std::string_view name)
{
    for (const CRuntimeClass* pClass : Registry()) {
        if (pClass->IsSerializable() && name == pClass->m_lpszClassName)
            return pClass;
    }
    return nullptr;
}

void CRuntimeClass::Register(const CRuntimeClass* pClass)
{
    for (const CRuntimeClass* known : Registry()) {
        if (known == pClass)
            return;
    }
    Registry().push_back(pClass);
}

void CObject::Serialize(CArchive&)
{
}
