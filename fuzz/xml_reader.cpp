// Fuzz target for the XML reader: any input must parse or fail cleanly, the
// searches and getters must be safe on whatever tree results, and a tree that
// parsed must be written (whatever the reader takes, the writer can write)
// and read back the same (names, levels, parameters and the text of elements
// without children unchanged; end tags kept from a lenient read are not
// written).
#include "foundation/Paths.h"
#include "foundation/XML.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

std::string gPath;

void Touch(CXMLTag* tag)
{
    char buffer[8];
    int size = sizeof buffer;
    int n;
    double d;
    bool b;
    tag->GetParamValue(nullptr, "Name", buffer, &size);
    tag->GetParamValue(nullptr, "Name", &n);
    tag->GetParamValue(nullptr, "Name", &d);
    tag->GetParamValue(nullptr, "Name", &b);
    for (CParamValuePair* p = nullptr; (p = tag->FindParamValuePair(p, nullptr, nullptr)) != nullptr;)
        (void)p->GetIntValue();
    for (CXMLTag* t = nullptr; (t = tag->FindTag(t, "a")) != nullptr;)
        (void)t->GetDoubleValue();
}

// Tags that the writer writes, in order.
int Written(CXMLTagList& list, int from)
{
    while (from < list.GetCount() && list[from]->IsEndTag())
        ++from;
    return from;
}

void Same(CXMLTagList& a, CXMLTagList& b)
{
    int i = Written(a, 0);
    int j = 0;
    while (i < a.GetCount()) {
        if (j >= b.GetCount())
            std::abort();
        CXMLTag* x = a[i];
        CXMLTag* y = b[j];
        if (std::strcmp(x->GetName(), y->GetName()) != 0 || x->GetLevel() != y->GetLevel() ||
            x->Params().GetCount() != y->Params().GetCount())
            std::abort();
        if (x->Tags().GetCount() == 0 &&
            std::strcmp(x->GetValue() != nullptr ? x->GetValue() : "", y->GetValue() != nullptr ? y->GetValue() : "") != 0)
            std::abort();
        for (int k = 0; k < x->Params().GetCount(); ++k) {
            if (std::strcmp(x->Params()[k]->GetName(), y->Params()[k]->GetName()) != 0 ||
                std::strcmp(x->Params()[k]->GetValue(), y->Params()[k]->GetValue()) != 0)
                std::abort();
        }
        Same(x->Tags(), y->Tags());
        i = Written(a, i + 1);
        ++j;
    }
    if (j != b.GetCount())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (std::getenv("QUARRYVIEW_HOME") == nullptr) {
        char tmpl[] = "/tmp/qvfuzz-XXXXXX";
        if (char* dir = mkdtemp(tmpl))
            setenv("QUARRYVIEW_HOME", dir, 1);
    }
    gPath = std::string(GetApplicationFolder(0)) + "fuzz-xml-" + std::to_string(getpid()) + ".xml";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > static_cast<size_t>(kXMLMaxFileSize))
        return 0;
    CXMLFile doc;
    bool ok = doc.ParseBuffer(data, static_cast<int>(size));
    for (int i = 0; i < doc.Tags().GetCount(); ++i)
        Touch(doc.Tags()[i]);
    doc.FindTag(nullptr, "Root");
    if (!ok)
        return 0;
    if (!doc.WriteFile(gPath.c_str()))
        std::abort();
    if (GetFileSize(gPath.data(), false) > kXMLMaxFileSize)
        return 0; // escaping and indentation can outgrow what the reader takes
    CXMLFile back;
    // The written file holds at least the declaration, so it must read.
    if (!back.ReadFile(gPath.c_str()))
        std::abort();
    Same(doc.Tags(), back.Tags());
    return 0;
}
