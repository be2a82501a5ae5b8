// Conversion of print templates, listing titles and the users of the new server.
#pragma once

class TDataMod;

class TextConversions final {
public:
    explicit TextConversions(TDataMod& dataMod) : m_dm(dataMod) {}
    void AdjustReportTemplates();
    void AdjustListingTitles();
    void CreateUsers();
    void closeReports();  // before the new database's connection goes away

private:
    TDataMod& m_dm;
};
