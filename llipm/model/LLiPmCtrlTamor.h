// CLLiPmCtrlTamor: the scan engine's image-processing hook for this scanner
// model.  It turns the scan settings into the model pipeline's filter
// records, runs pieces and bands through its own pipeline handle and whole
// pages through the process-wide pipeline (vs/Tamor_LLiPm/ModelEntries.h),
// and exchanges page information with the scanner's stream data.
//
// Every stage operation is bracketed by log lines; a pipeline failure
// becomes one error line and a false result, and so does a null image
// argument.  The controller keeps no error state.  It is used by the thread
// of its stage only, and reads the scan settings only from the record its
// creation function filled on the creating thread.
#pragma once

#include <cstdint>

#include "llipm/filters/DetectPatchCode.h"
#include "llipm/framework/IPSettings.h"
#include "llipm/model/LLiPmCtrlSettings.h"
#include "llipm/calibration/Shading.h"
#include "llipm/model/SpecialFilterInfo.h"
#include "vs/Scan/ILLiPmCtrl.h"

class CQorDriver;
class CStreamCmd;

class CLLiPmCtrlTamor : public ILLiPmCtrl {
public:
    // The deskew setting's type: by the contents, or by the paper.
    static constexpr uint32_t kSkewByContents = Qor::LLiPm::SKEW_CORRECTION_BY_CONTENTS;
    static constexpr uint32_t kSkewByPaper = 0;

    // Takes ownership of handle (a pipeline from createLLiPm, or null: the
    // band operations then fail).  driver (may be null) gives the adjustment
    // object for the shading references; the settings are copied.  The
    // records are initialised at once.
    CLLiPmCtrlTamor(CQorDriver* driver, const tagLLIPMCTRL_SETTINGS& settings, void* handle);
    ~CLLiPmCtrlTamor() override;
    CLLiPmCtrlTamor(const CLLiPmCtrlTamor&) = delete;
    CLLiPmCtrlTamor& operator=(const CLLiPmCtrlTamor&) = delete;

    void init_decmp() override;
    void init1(void* image) override;
    void init2(void* image) override;

    bool DecompSimplexFirst(void* out, void* in) override;
    bool DecompSimplexMiddle(void* out, void* in) override;
    bool DecompSimplexLast(void* out, void* in) override;
    bool DecompDuplexFirst(void* front_out, void* back_out, void* in) override;
    bool DecompDuplexMiddle(void* front_out, void* back_out, void* in) override;
    bool DecompDuplexLast(void* front_out, void* back_out, void* in) override;

    bool SimplexFirst(void* out, void* in) override { return DecompSimplexFirst(out, in); }
    bool SimplexMiddle(void* out, void* in) override { return DecompSimplexMiddle(out, in); }
    bool SimplexLast(void* out, void* in) override { return DecompSimplexLast(out, in); }
    bool DuplexFirst(void* front_out, void* back_out, void* in) override
    {
        return DecompDuplexFirst(front_out, back_out, in);
    }
    bool DuplexMiddle(void* front_out, void* back_out, void* in) override
    {
        return DecompDuplexMiddle(front_out, back_out, in);
    }
    bool DuplexLast(void* front_out, void* back_out, void* in) override
    {
        return DecompDuplexLast(front_out, back_out, in);
    }

    bool SimplexFilter(void* out, void* in) override;
    bool DuplexFilter(void* front_out, void* back_out, void* front_in, void* back_in) override;
    bool FolioFilter(void* out, void* in) override;
    bool NormalFilter(void* out, void* in) override;

    // The side of the one-sided pages that follow: their settings and, on
    // the pipeline, the side they show.
    void set_side(SIDE_TYPE side) override;

    void set_paper_length(SIDE_TYPE back, CStreamCmd* info) override;
    void set_margin(SIDE_TYPE back, CStreamCmd* info) override;
    void get_4points(SIDE_TYPE back, CStreamCmd* points, CStreamCmd* margins) override;
    void get_papersize(SIDE_TYPE back, CStreamCmd* area, CStreamCmd* margins) override;
    long get_patchcode_type(SIDE_TYPE back) override;
    long get_angle_of_rotation(SIDE_TYPE back) override;
    bool skip_page(SIDE_TYPE back) override;
    bool failed_for_memory() const override;
    void set_blankpage_info(long x_front, long y_front, long x_back, long y_back) override;

    // The set-ups and their steps, public for the tests.
    void init_infos();
    Qor::tagIMAGEINFO init_input_image() const;
    Qor::tagIMAGEINFO init_output_image() const;
    void init_normal(void* image);
    void init_prescan();
    void init_grc();
    void init_binalize();
    void init_edgeemphasis();
    void init_erase_bleedthrough();
    void init_dropout();
    void init_coloremphasis();
    void init_dot_erasure();
    void init_notch_erasure();
    void init_moire_reduction();
    void init_background_color_equalization();
    void init_shadow_erasure();
    void init_ftf();
    void init_patch();
    void init_auto_rotation();
    void init_auto_colormode();
    void init_auto_resolution();
    void init_detect_blankpage();
    // Called by no set-up.
    void init_feeding_direction();
    void init_autosize();
    void init_folio();
    void init_skew_correction();
    void init_detect4points();
    void init_shading();

    // The records the pipeline gets, and the sub-records of a side.
    const Qor::LLiPm::Tamor::tagFILTERSIMPLEXINFO& simplex_info() const { return m_simplex; }
    const Qor::LLiPm::Tamor::tagFILTERDUPLEXINFO& duplex_info() const { return m_duplex; }
    struct SideRecords {
        Qor::LLiPm::Tamor::tagCOLORGAPCORRECTSWITCH gap;
        Qor::LLiPm::Tamor::tagDETECT4POINTSINFO points;
        Qor::LLiPm::tagSKEWCORRECTIONINFO skew;
        Qor::LLiPm::Tamor::tagFEEDINGDIRECTIONINFO feeding;
        Qor::LLiPm::Tamor::tagSHADINGINFO shading;
        Qor::LLiPm::Tamor::tagPROCESSMODEINFO mode;
        Qor::LLiPm::tagGRCINFO grc;
        Qor::LLiPm::tagGRAYTOBINARYINFO binary;
        Qor::LLiPm::tagTEXTIMAGEDIRECTIONINFO direction;
        Qor::LLiPm::tagDETECTCOLORORGRAYINFO color_or_gray;
        Qor::LLiPm::tagROTATE90XINFO rotation;
        Qor::LLiPm::tagEMPHASISEDGEINFO edge;
        Qor::LLiPm::tagERASEBACKPAGEINFO erase;
        Qor::LLiPm::tagDROPOUTCOLORINFO dropout;
        Qor::LLiPm::tagEMPHASISCOLORINFO emphasis;
        Qor::LLiPm::tagBLANKPAGEINFO blank;
        Qor::LLiPm::tagBINIPFILTERINFO bin_cleanup;
        Qor::LLiPm::Tamor::tagREMOVESHADOWINFO shadow;
        Qor::LLiPm::tagEPUBFILTERINFO epub;
        Qor::LLiPm::Tamor::tagPATCHCODEINFO patch;
    };
    SideRecords& side_records(int side) { return m_records[side == SIDE_BACK ? 1 : 0]; }
    const void* handle() const { return m_handle; }

private:
    // Keeps a failed result for failed_for_memory(); true for RTN_OK.
    bool kept(Qor::LLiPm::RTN result);
    template <class F, class T> void attach(F Qor::LLiPm::tagNORMALFILTERINFO::*field, T* front, T* back);
    template <class F, class T>
    void attach_special(F Qor::LLiPm::Tamor::tagSPECIALFILTERINFO::*field, T* front, T* back);
    // The steps after gamma and binarisation up to automatic resolution,
    // in the order the chain expects them.
    void init_image_options();
    // Sets a flag of the settings in S, F and B.
    template <class F> void set_flag(F Qor::LLiPm::tagNORMALFILTERINFO::*field);
    // The drop-out or emphasis colour of each side that asks for one.
    void attach_channel(const char* name, const long (&colour)[2],
                        Qor::LLiPm::tagDROPOUTCOLORINFO* Qor::LLiPm::tagNORMALFILTERINFO::*field,
                        Qor::LLiPm::tagDROPOUTCOLORINFO SideRecords::*record);
    void set_images(const Qor::tagIMAGEINFO& input, const Qor::tagIMAGEINFO& output);
    void set_process_mode(unsigned long mode);
    void log_images() const;
    // A page loses the option steps its form cannot take.
    void leave_out_unfit_options();
    // A page goes without the pipeline's internal curve of a side whose
    // window gave no brightness or no contrast.
    void leave_out_unset_curves();
    // The application's page description for a page: its own lines.
    Qor::tagIMAGEINFO page_output_image(const Qor::tagIMAGEINFO& page) const;
    // The one-sided record takes the two-sided record's back settings.
    void simplex_from_back();
    // The pipeline's side of m_side.
    Qor::LLiPm::tagSIDE shown_side() const;
    // The pixel value v of a scanner length in mud units at dpi; false (and
    // nothing written) without a measurement unit.
    bool to_pixels(long units, long dpi, long& pixels) const;
    // The side's four-point record when the pipeline was given it and the
    // measurement unit and application resolutions are known; else null
    // (what the scanner measured then stays in the caller's blocks).
    const Qor::LLiPm::Tamor::tagDETECT4POINTSINFO* found_points(SIDE_TYPE back) const;

    CQorDriver* m_driver;
    tagLLIPMCTRL_SETTINGS m_settings;
    Qor::LLiPm::Tamor::tagFILTERSIMPLEXINFO m_simplex;
    Qor::LLiPm::Tamor::tagFILTERDUPLEXINFO m_duplex;
    SideRecords m_records[2];
    void* m_handle;
    long m_change_points[4]; // x front, y front, x back, y back
    SIDE_TYPE m_side;
    // The result of the last image operation that failed.
    Qor::LLiPm::RTN m_last_failure;
};

// A new controller for the driver's current settings, read on the calling
// thread; null when it cannot be made.  Never throws.
ILLiPmCtrl* CreateLLiPmCtrlTamor(CQorDriver* driver);
