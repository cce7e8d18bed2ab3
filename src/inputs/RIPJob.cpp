/*
 * Converts jobs, pages and separations to and from their stored records and guards their text
 * fields. A stored record carries a count of its children, but in memory the list alone is the
 * truth: FromRecord sets the count to 0 and ToRecord fills it from the list. FromRecord leaves the
 * children alone, so loading a whole job goes through FromCache, which builds the pages and
 * separations first and then takes the job's fields.
 */
#include "inputs/RIPJob.h"

#include "foundation/Dialogs.h"
#include "foundation/Translate.h"

#include <cstring>

namespace {

// Copies text into a field of N bytes when it has at most N - 2 bytes.
template <size_t N>
bool SetShortText(char (&field)[N], char const* text)
{
    if (text == nullptr)
        return false;
    size_t n = std::strlen(text);
    // One byte beyond the terminator must stay free: in a 16-byte field a text of 14 bytes fits
    // (14 + 2 = 16) and one of 15 is refused.
    if (n + 2 > N)
        return false;
    std::memcpy(field, text, n + 1);
    // Clears the rest of the field, so no tail of a longer earlier text stays behind the
    // terminator in the record.
    std::memset(field + n + 1, 0, N - n - 1);
    return true;
}

} // namespace

bool riplist_detail::WarnMemoryExhausted()
{
    return CWarningDialog::DisplayWarning(TranslateMessage("Memory exhaustion error"));
}

// ---- CRIPSep -----------------------------------------------------------------------

bool CRIPSep::SetFileName(char const* name) { return SetShortText(m_Fields.fileName, name); }

bool CRIPSep::SetColorName(char const* name) { return SetShortText(m_Fields.colorName, name); }

void CRIPSep::SetColor(uint8_t red, uint8_t green, uint8_t blue)
{
    m_Fields.color[0] = red;
    m_Fields.color[1] = green;
    m_Fields.color[2] = blue;
}

// ---- CRIPPageV1 --------------------------------------------------------------------

void CRIPPageV1::FromRecord(uint8_t const (&rec)[kRIPPageV1RecordSize])
{
    m_Fields.FromRecordV1(rec);
    m_Fields.sepCount = 0;
}

// ---- CRIPPage ----------------------------------------------------------------------

CRIPPage& CRIPPage::operator=(CRIPPageV1 const& old)
{
    SRIPPageRecord fields = old.Fields();
    fields.orientationKind = m_Fields.orientationKind;
    fields.reserved = m_Fields.reserved;
    // The list is copied before the fields are set: if the copy throws for lack of memory, this
    // page still has its old fields.
    m_Seps = old.Seps();
    m_Fields = fields;
    return *this;
}

SRIPPageRecord CRIPPage::ToRecord() const
{
    SRIPPageRecord rec = m_Fields;
    rec.sepCount = GetSepCount();
    return rec;
}

void CRIPPage::FromRecord(SRIPPageRecord const& rec)
{
    m_Fields = rec;
    m_Fields.sepCount = 0;
}

CRIPSep* CRIPPage::GetSep(int index)
{
    // The template is one object shared by every index out of range, so a caller that must know
    // whether the separation exists compares with GetSepCount first.
    CRIPSep* sep = m_Seps.At(index);
    return sep != nullptr ? sep : &m_TemplateSep;
}

CRIPSep const* CRIPPage::GetSep(int index) const
{
    CRIPSep const* sep = m_Seps.At(index);
    return sep != nullptr ? sep : &m_TemplateSep;
}

void CRIPPage::Invalidate()
{
    // The number survives as a negative one: 12 becomes -12. A second call leaves -12 alone, so
    // repeated calls cannot make a stale thumbnail look valid again.
    if (m_Fields.thumbnailID > 0)
        m_Fields.thumbnailID = -m_Fields.thumbnailID;
    if (m_Fields.pageCacheID > 0)
        m_Fields.pageCacheID = 0;
}

bool CRIPPage::SetPageSide(char const* side) { return SetShortText(m_Fields.pageSide, side); }

// ---- CRIPJob -----------------------------------------------------------------------

SRIPJobRecord CRIPJob::ToRecord() const
{
    SRIPJobRecord rec = m_Fields;
    rec.pageCount = GetPageCount();
    return rec;
}

void CRIPJob::FromRecord(SRIPJobRecord const& rec)
{
    m_Fields = rec;
    m_Fields.pageCount = 0;
}

SJobCacheJob CRIPJob::ToCache() const
{
    SJobCacheJob cached;
    cached.job = ToRecord();
    cached.pages.reserve(static_cast<size_t>(GetPageCount()));
    for (int p = 0; p < GetPageCount(); ++p) {
        CRIPPage const* page = GetPage(p);
        SJobCachePage cachedPage;
        cachedPage.page = page->ToRecord();
        cachedPage.seps.reserve(static_cast<size_t>(page->GetSepCount()));
        for (int s = 0; s < page->GetSepCount(); ++s)
            cachedPage.seps.push_back(page->GetSep(s)->ToRecord());
        cached.pages.push_back(std::move(cachedPage));
    }
    return cached;
}

bool CRIPJob::FromCache(SJobCacheJob const& cached)
{
    // Built aside, so that a failed insert can return with the job's own pages and fields
    // untouched.
    CRIPRecordList<CRIPPage> pages;
    for (SJobCachePage const& cachedPage : cached.pages) {
        CRIPPage page;
        page.FromRecord(cachedPage.page);
        for (SRIPSepRecord const& rec : cachedPage.seps) {
            CRIPSep sep;
            sep.FromRecord(rec);
            if (!page.InsertSep(page.GetSepCount(), sep))
                return false;
        }
        if (!pages.Insert(pages.Count(), page))
            return false;
    }
    // The pages go first because copying them may throw; the fields, set after, then still match
    // the old pages.
    m_Pages = pages;
    FromRecord(cached.job);
    return true;
}

CRIPPage* CRIPJob::GetPage(int index)
{
    CRIPPage* page = m_Pages.At(index);
    return page != nullptr ? page : &m_TemplatePage;
}

CRIPPage const* CRIPJob::GetPage(int index) const
{
    CRIPPage const* page = m_Pages.At(index);
    return page != nullptr ? page : &m_TemplatePage;
}

int CRIPJob::ClassifyPageCoverage(CRIPPage const* page)
{
    bool allHeavy = true;
    for (int i = 0; i < page->GetSepCount(); ++i) {
        double coverage = page->GetSep(i)->AreaCoverage();
        // An unknown separation decides at once, whatever the ones before it gave: 80 and -1 make
        // the page unknown.
        if (coverage < 0)
            return kCoverageUnknown;
        // Exactly 50 is not heavy, so 80 and 50 make a light page. Written as a negation, the test
        // also counts a NaN as not heavy.
        if (!(coverage > 50))
            allHeavy = false;
    }
    return allHeavy ? kCoverageHeavy : kCoverageLight;
}

// Copies field by field, as SetViewSettings does the other way; a setting added to the struct must
// be added to both, or it is lost on the way.
SJobViewSettings CRIPJob::ViewSettings() const
{
    SJobViewSettings s;
    s.ownDotGainSet = m_Fields.ownDotGainSet;
    s.dotGainSet = m_Fields.dotGainSet;
    s.ownToneCurveSet = m_Fields.ownToneCurveSet;
    s.toneCurveSet = m_Fields.toneCurveSet;
    s.spectralSetting = m_Fields.spectralSetting;
    s.spectralDataSet = m_Fields.spectralDataSet;
    s.lightSource = m_Fields.lightSource;
    s.paperColor = m_Fields.paperColor;
    s.negative = m_Fields.negative;
    s.orientation = m_Fields.orientation;
    return s;
}

void CRIPJob::SetViewSettings(SJobViewSettings const& s)
{
    // Values are taken as they come, with no range check, and all ten are replaced, so changing
    // one setting means starting from ViewSettings.
    m_Fields.ownDotGainSet = s.ownDotGainSet;
    m_Fields.dotGainSet = s.dotGainSet;
    m_Fields.ownToneCurveSet = s.ownToneCurveSet;
    m_Fields.toneCurveSet = s.toneCurveSet;
    m_Fields.spectralSetting = s.spectralSetting;
    m_Fields.spectralDataSet = s.spectralDataSet;
    m_Fields.lightSource = s.lightSource;
    m_Fields.paperColor = s.paperColor;
    m_Fields.negative = s.negative;
    m_Fields.orientation = s.orientation;
}

bool CRIPJob::SetDevName(char const* name) { return SetShortText(m_Fields.devName, name); }

bool CRIPJob::SetJobName(char const* name) { return SetShortText(m_Fields.jobName, name); }
