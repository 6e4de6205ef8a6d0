// The generic condition form: the window every report-option form of a module descends
// from. This is the part the module's controller drives: the library file name, the host's
// service object, the start with the host parameter array, data passed in by the host, and
// the readable outcome (ResultCode, ResultValue) the controller hands back when the form
// goes. Closing the form frees it.
#pragma once

#include "KTForm.h"
#include "Variant.h"

#include <cstdint>
#include <string>

class TfrmBaseGene : public TKTForm {
    STEWARD_CLASS(TfrmBaseGene, TKTForm)
    explicit TfrmBaseGene(TComponent* owner);

    // The full path of the library that created the form.
    void SetModuleFileName(const std::string& path);
    const std::string& ModuleFileName() const { return moduleFileName_; }

    // The host's service object (an automation object in a variant, or empty).
    const Variant& ServiceObject() const { return serviceObject_; }
    void SetServiceObject(const Variant& service) { serviceObject_ = service; }

    // Starts the form with the host parameter array [user, company, database, host window,
    // extra]. A form starts once: a second call returns false and changes nothing.
    // Descendants call this first and add their own start-up.
    virtual bool StartWithParameters(const Variant& params);
    // Data the host passes to a started form (the payload of SendData and SendTypedData).
    virtual void ReceiveHostData(const Variant& payload);

    const std::string& VersionStamp() const { return versionStamp_; }
    const std::string& UserID() const { return userId_; }
    const std::string& CompanyID() const { return companyId_; }
    const std::string& DbName() const { return dbName_; }
    const std::string& ProgramCode() const { return programCode_; }
    const std::string& ProgramName() const { return programName_; }
    std::int32_t HostWindowHandle() const { return hostWindowHandle_; }
    const Variant& HostExtraValue() const { return hostExtraValue_; }
    const Variant& HostData() const { return hostData_; }

    // The outcome handed to the host: 0 nothing done, 1 a job submitted or a report
    // produced, 2 cancelled; the value is the server's reply (a job number).
    std::int32_t ResultCode() const { return resultCode_; }
    void SetResultCode(std::int32_t code) { resultCode_ = code; }
    const Variant& ResultValue() const { return resultValue_; }
    void SetResultValue(const Variant& value) { resultValue_ = value; }

protected:
    // Closing frees the form (a close handler may still choose otherwise).
    void DoClose(TCloseAction& action) override;

    std::string versionStamp_;
    std::string userId_;
    std::string companyId_;
    std::string dbName_;
    std::string programCode_;
    std::string programName_;

private:
    void ReadHostTexts(const Variant& params);

    std::string moduleFileName_;
    Variant serviceObject_;
    std::int32_t hostWindowHandle_ = 0;
    Variant hostExtraValue_;
    Variant hostData_;
    std::int32_t resultCode_ = 0;
    Variant resultValue_;
};
