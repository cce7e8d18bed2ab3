// CRIPConnection: an input that is the page-buffer folder of a RIP, with the
// host name and TCP port through which PostScript control jobs reach the RIP
// (inputs/rip/RIPControl.h). Kind "QVPGB", ConnectionType 2, kind code 'RC'
// version 3.
//
// Stored record (656 bytes): the common 616 bytes (ConnectionKinds.h), then
//
//     616   4  RIPPort       32-bit signed (28008)
//     620  32  MachineName   text, at most 31 bytes ("")
//     652   1  AutoConfig    flag (0), then 3 bytes of padding
//
// The scan of a RIP input walks, by index: 0 "BKWHold:" and its page-setup
// folders, 1 "BKWApproved:" and 2 "BKWRejected:" with their sub-folders,
// 3 "MediaSavingDir:" and 4 the page-buffer folder itself, without.
#pragma once

#include "inputs/Connection.h"
#include "inputs/rip/RIPMode.h"

#include <string>

constexpr int kDefaultRIPPort = 28008;
constexpr int kRIPMachineNameMax = 31; // bytes

// Whether a RIP host answers: CTCPClient::IsHostReachable unless a test has
// put something else in its place (null puts it back).
using RIPReachability = bool (*)(char const* host, int port);
void SetRIPReachabilityForTesting(RIPReachability reachable);
bool RIPHostReachable(char const* host, int port);

class CRIPConnection : public CConnection, public CRIPMode {
public:
    CRIPConnection();
    ~CRIPConnection() override;

    char const* ConnectionName() const override;
    CConnection* create() const override;
    CConnection* clone() const override;
    int ConnectionType() const override;
    // A CPGBHeldManager / CPGBAccessManager with the store on both its lists.
    CHeldManager* NewHeldManager(CDataBaseBase* db) override;
    CAccessManager* NewAccessManager(CDataBaseBase* db) override;
    // The base's naming, then an empty MachineName from the folder's volume
    // server ("localhost" for a local volume); then checks that the folder is
    // a page-buffer folder ("CNTL" in it, or a ".PGB" file in one of the
    // scanned folders) and otherwise asks whether to search again.
    void Update(bool* changed, bool* searchAgain = nullptr) override;
    // The base check and the RIP host reachable at RIPPort. Shows nothing.
    bool VerifyData() const override;
    int ConnectionSize() const override;
    bool ValidData() const override;
    // The checks of an edited RIP input with the kind's own texts (the
    // caller's are not used): the folders, a MachineName, a host that answers.
    bool ValidateData(char const* noFolderText, char const* missingFolderText,
                      char const* invalidFolderPrefix) override;
    // The host first, then the folder, each with the kind's own text.
    bool ValidateScan(char const* text) const override;
    CJobManager* NewJobManager(CDiskGarbageCollectorBase* diskCache) override;
    void GetImageScanPath(int index, std::string* path, bool* subFolders) const override;

    int RIPPort() const { return m_RIPPort; }
    void SetRIPPort(int port) { m_RIPPort = port; }
    char const* MachineName() const { return m_MachineName.c_str(); }
    // Any length is kept; ValidData refuses names over 31 bytes.
    void SetMachineName(char const* name) { m_MachineName = name != nullptr ? name : ""; }
    bool AutoConfig() const { return m_AutoConfig; }
    void SetAutoConfig(bool on) { m_AutoConfig = on; }

protected:
    CRIPConnection(CRIPConnection const&) = default;
    void StoreFields(CConnectionFieldWriter& io) const override;
    void LoadFields(CConnectionFieldReader& io) override;
    int VolumeServerPort() const override { return m_RIPPort; }

private:
    template <class IO, class C>
    static void KindFields(IO& io, C& c);
    // "CNTL" in the folder, or a page buffer in one of the scanned folders.
    bool LooksLikePageBufferFolder() const;

    int32_t m_RIPPort = kDefaultRIPPort;
    std::string m_MachineName;
    bool m_AutoConfig = false;
};
