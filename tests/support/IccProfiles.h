// ICC profiles made with LittleCMS for the colour tests, and a set of profile
// folders of a test's own: $QUARRYVIEW_ICC_PATH names them, and $HOME and the
// XDG folders point at an empty folder, so only what the test installs (and
// the system's colord folder, whose profiles have other names) is found.
#pragma once

#include <lcms2.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qvtest {

// Descriptions of the test profiles; no installed profile is named so.
inline constexpr char kTestSRGBName[] = "QV Test sRGB";
inline constexpr char kTestNarrowName[] = "QV Test Narrow RGB";

// Gives the profile an English (US) description, writes it to the file and
// closes it. False when the profile is null or cannot be written.
inline bool SaveProfile(cmsHPROFILE profile, char const* description, std::string const& path)
{
    if (profile == nullptr)
        return false;
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", description);
    bool ok = cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu) &&
              cmsSaveProfileToFile(profile, path.c_str());
    cmsMLUfree(mlu);
    cmsCloseProfile(profile);
    return ok;
}

inline cmsHPROFILE MakeSRGBProfile() { return cmsCreate_sRGBProfile(); }

// An RGB display whose primaries lie close to its D65 white: saturated
// colours are far outside it, greys inside.
inline cmsHPROFILE MakeNarrowProfile()
{
    cmsCIExyY white{0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE primaries{{0.40, 0.33, 1.0}, {0.30, 0.40, 1.0}, {0.27, 0.26, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    return p;
}

// sRGB again, but of the output class.
inline cmsHPROFILE MakeOutputClassProfile()
{
    cmsHPROFILE p = cmsCreate_sRGBProfile();
    cmsSetDeviceClass(p, cmsSigOutputClass);
    return p;
}

// A grey display profile (class display, space grey).
inline cmsHPROFILE MakeGreyDisplayProfile()
{
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE p = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
    cmsFreeToneCurve(gamma);
    cmsSetDeviceClass(p, cmsSigDisplayClass);
    return p;
}

// Profile folders under `root` (a fresh folder the caller owns): the folders
// named go to $QUARRYVIEW_ICC_PATH in the order given; $HOME,
// $XDG_DATA_HOME and $XDG_DATA_DIRS point at root/empty. Everything is put
// back when the object goes.
class CProfileFolders {
public:
    CProfileFolders(std::filesystem::path root, std::vector<std::string> const& folders) : fRoot(std::move(root))
    {
        std::filesystem::create_directories(fRoot / "empty");
        std::string list;
        for (std::string const& f : folders) {
            std::filesystem::create_directories(fRoot / f);
            list += (list.empty() ? "" : ":") + (fRoot / f).string();
        }
        Set("QUARRYVIEW_ICC_PATH", list);
        Set("HOME", (fRoot / "empty").string());
        Set("XDG_DATA_HOME", (fRoot / "empty").string());
        Set("XDG_DATA_DIRS", (fRoot / "empty").string());
    }
    ~CProfileFolders()
    {
        for (auto const& [name, value] : fSaved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    CProfileFolders(CProfileFolders const&) = delete;
    CProfileFolders& operator=(CProfileFolders const&) = delete;

    std::filesystem::path Path(std::string const& relative) const { return fRoot / relative; }

    // Writes a profile at a path relative to root (its folder is made).
    bool Install(cmsHPROFILE profile, char const* description, std::string const& relative) const
    {
        std::filesystem::create_directories((fRoot / relative).parent_path());
        return SaveProfile(profile, description, (fRoot / relative).string());
    }

private:
    void Set(char const* name, std::string const& value)
    {
        if (fSaved.count(name) == 0) {
            char const* old = std::getenv(name);
            fSaved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        setenv(name, value.c_str(), 1);
    }

    std::filesystem::path fRoot;
    std::map<std::string, std::optional<std::string>> fSaved;
};

} // namespace qvtest
