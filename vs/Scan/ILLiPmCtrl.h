// ILLiPmCtrl: the scan engine's image-processing hook.  Each decompression,
// image-processing and prescan image stage gets one from the model factory
// LLiPmCtrl and drives the model's image pipeline only through it.  The
// operations keep their slot order; the image arguments are
// Qor::LLiPm::CImg objects of the caller, and every bool result is true on
// success (a false result makes the stage post an error: out of memory when
// failed_for_memory() says so, else a damaged page).
#pragma once

class CStreamCmd;

class ILLiPmCtrl {
public:
    // The side an information operation is about.
    enum SIDE_TYPE {
        SIDE_FRONT = 0,
        SIDE_BACK = 1
    };

    virtual ~ILLiPmCtrl() = default;

    // Prepares the decompression pipeline from the settings (batch start).
    virtual void init_decmp() = 0;
    // Null: prepares the prescan pipeline (only while a prescan job is
    // held).  Otherwise the page's input image (an array of two for a page
    // carrying both sides): prepares the whole-page pipeline.
    virtual void init1(void* images) = 0;
    // Prepares the pipeline of a prescan replay for the given image.
    virtual void init2(void* image) = 0;

    // One piece of an image: First for the first piece, Middle for the
    // others; Last, with an empty input, delivers the whole image into out.
    virtual bool DecompSimplexFirst(void* out, void* in) = 0;
    virtual bool DecompSimplexMiddle(void* out, void* in) = 0;
    virtual bool DecompSimplexLast(void* out, void* in) = 0;
    // The same for one image carrying both sides; Last delivers both.
    virtual bool DecompDuplexFirst(void* front_out, void* back_out, void* in) = 0;
    virtual bool DecompDuplexMiddle(void* front_out, void* back_out, void* in) = 0;
    virtual bool DecompDuplexLast(void* front_out, void* back_out, void* in) = 0;

    // The band form of the image-processing stage.
    virtual bool SimplexFirst(void* out, void* in) = 0;
    virtual bool SimplexMiddle(void* out, void* in) = 0;
    virtual bool SimplexLast(void* out, void* in) = 0;
    virtual bool DuplexFirst(void* front_out, void* back_out, void* in) = 0;
    virtual bool DuplexMiddle(void* front_out, void* back_out, void* in) = 0;
    virtual bool DuplexLast(void* front_out, void* back_out, void* in) = 0;

    // Whole-page pipelines: the model's (prepared by init1) for one side or
    // both sides of a sheet, the generic chain on a folio page, and the
    // generic chain alone.
    virtual bool SimplexFilter(void* out, void* in) = 0;
    virtual bool DuplexFilter(void* front_out, void* back_out, void* front_in, void* back_in) = 0;
    virtual bool FolioFilter(void* out, void* in) = 0;
    virtual bool NormalFilter(void* out, void* in) = 0;

    // Page information from the scanner, for the pipeline.
    virtual void set_paper_length(SIDE_TYPE back, CStreamCmd* info) = 0;
    virtual void set_margin(SIDE_TYPE back, CStreamCmd* info) = 0;
    // MICR gain data: three READs of type 0x86 (qualifiers 0x82, 0x81, 0x83).
    virtual void set_micrgain(SIDE_TYPE /*back*/, CStreamCmd** /*three*/) {}

    // Page information the pipeline found, for the application.
    virtual void get_4points(SIDE_TYPE back, CStreamCmd* points, CStreamCmd* margins) = 0;
    virtual void get_papersize(SIDE_TYPE back, CStreamCmd* area, CStreamCmd* margins) = 0;
    virtual char* get_micr_text(SIDE_TYPE /*back*/)
    {
        static char empty[1] = "";
        return empty;
    }
    virtual long get_patchcode_type(SIDE_TYPE /*back*/) { return 0; }
    // 1 for 90 degrees, 2 for 180, 3 for 270, else 0.
    virtual long get_angle_of_rotation(SIDE_TYPE /*back*/) { return 0; }
    // The blank-page decision of the side: true to skip it.
    virtual bool skip_page(SIDE_TYPE back) = 0;
    // The change-point counts of the edge information READ (0x9B).
    virtual void set_blankpage_info(long /*x_front*/, long /*y_front*/, long /*x_back*/, long /*y_back*/) {}

    // The side of the page the next init1 prepares for (a page carrying one
    // side); the stage calls it before init1 with the page.
    virtual void set_side(SIDE_TYPE /*side*/) {}

    // Whether the last failed image operation ran out of memory (rather
    // than meeting a page it cannot read).
    virtual bool failed_for_memory() const { return false; }
};
