// The base window: its description, creation handling, disabled button images, language
// files of the class chain, the one-time conversion and translated texts.
#include "Buttons.h"
#include "ComCtrls.h"
#include "ExtCtrls.h"
#include "KTForm.h"
#include "KtwEdit.h"
#include "Owned.h"
#include "SelectPnl.h"
#include "StdCtrls.h"
#include "TypInfo.h"
#include "language_test_support.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using langtest::Installation;

// A two-level window family below the base window.
class TfrmKtBase : public TKTForm {
    STEWARD_CLASS(TfrmKtBase, TKTForm)
    explicit TfrmKtBase(TComponent* owner);
};

// TfrmKtSample sits two levels below TKTForm, with TfrmKtBase between them, so the language tests
// can see which class files along the chain are applied and in what order.
class TfrmKtSample : public TfrmKtBase {
    STEWARD_CLASS(TfrmKtSample, TfrmKtBase)
    explicit TfrmKtSample(TComponent* owner);
};

STEWARD_REGISTER_CLASS(TfrmKtBase, [](auto&) {});
STEWARD_REGISTER_CLASS(TfrmKtSample, [](auto&) {});

// The base level adds a label and an edit whose ImeName is set. The creation test expects that
// ImeName to be empty afterwards under every interface code page it tries.
const TFormDescription kBase = {{{"Name", "frmKtBase"}, {"Caption", "基础窗口"}},
                                {},
                                {{"lblCode", "TLabel", "", {8, 8, 60, 13}, "费用代码", "", {}, {}},
                                 {"edCode",
                                  "TEdit",
                                  "",
                                  {80, 8, 100, 21},
                                  "",
                                  "",
                                  {{"ImeName", "中文 (简体) - 微软拼音"}},
                                  {}}}};

// There are three picture buttons and one plain button. The constructor below gives btnFind and
// btnPrint one image each and btnTwo two, so creation's handling of single-image buttons can be
// told apart from buttons that already hold two images.
const TFormDescription kSample = {
    {{"Name", "frmKtSample"}, {"Caption", "费用报表"}},
    {},
    {{"btnFind", "TSpeedButton", "", {8, 40, 23, 22}, "", "", {}, {}},
     {"btnTwo", "TSpeedButton", "", {40, 40, 23, 22}, "", "", {}, {}},
     {"btnPrint", "TBitBtn", "", {80, 40, 75, 25}, "打印", "", {}, {}},
     {"btnOk", "TButton", "", {8, 70, 75, 25}, "确定", "", {}, {}}}};

// A picture of count 8x8 images side by side.
void SetGlyph(TComponent* form, const char* button, int count) {
    // Each image is 8 wide, so count 1 gives an 8x8 picture and count 2 a 16x8 one. The creation
    // test expects a single 8-wide image to end up 16 wide.
    TBitmap glyph(8 * count, 8);
    glyph.Canvas()->SetPixel(3, 3, clBlack);
    // Both property setters receive the found component unchecked, so button must name a component
    // that exists on the form.
    SetObjectProp(form->FindComponent(button), "Glyph", &glyph);
    SetOrdProp(form->FindComponent(button), "NumGlyphs", count);
}

// Each level loads its own description in turn, the base one first through the base constructor,
// so the sample window ends up holding the controls of both descriptions.
TfrmKtBase::TfrmKtBase(TComponent* owner) : TKTForm(owner) {
    LoadFormDescription(this, kBase);
}
TfrmKtSample::TfrmKtSample(TComponent* owner) : TfrmKtBase(owner) {
    LoadFormDescription(this, kSample);
    // Pictures as the window's resources would hold them, before the creation handler runs.
    SetGlyph(this, "btnFind", 1);
    SetGlyph(this, "btnTwo", 2);
    SetGlyph(this, "btnPrint", 1);
}

// Looks the component up and casts it. A missing or differently typed component records a failure
// naming it but still returns null, so callers that dereference the result stop on that failure.
template <class T> T* Find(TComponent* form, const char* name) {
    T* c = dyn<T>(form->FindComponent(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// ---- The window as created ------------------------------------------------------------------

TEST(KTFormTest, IsBuiltFromTheBaseDescription) {
    // The installation takes the system and interface code pages, here both 936. Only some
    // converter tests pass a third, database page.
    Installation install("936", "936");
    auto form = MakeOwned<TKTForm>(nullptr);
    EXPECT_EQ(form->Name(), "KTForm");
    EXPECT_EQ(form->Caption(), "KTForm");
    EXPECT_EQ(form->Width(), 400);
    EXPECT_EQ(form->Height(), 191);
    EXPECT_EQ(form->Position(), poScreenCenter);
    EXPECT_TRUE(form->KeyPreview());
    EXPECT_TRUE(form->ShowHint());
    EXPECT_EQ(form->Font()->Name(), "宋体");
    EXPECT_EQ(form->Font()->Height(), -13);
    ASSERT_NE(form->KtConverter(), nullptr);
    ASSERT_NE(form->LangController(), nullptr);
    EXPECT_EQ(form->KtConverter()->DesignType(), dtClient);
    EXPECT_FALSE(form->LangController()->Active());
    // The converter is also reachable as a published property, and that property returns the same
    // object as KtConverter().
    EXPECT_EQ(GetObjectProp(form.get(), "KtConverter"), form->KtConverter());
    // A new window is not yet converted; ConvertForm sets this flag, as the conversion test shows.
    EXPECT_FALSE(form->Converted());
    EXPECT_TRUE(form->AutoLanguage());
}

TEST(KTFormTest, CreationClearsInputMethodsAndSwitchesFontsOnlyForEnglish) {
    struct Case {
        const char* ui;
        const char* fontName;
        TFontCharset charset;
    };
    // Only the 437 interface swaps the label font to Tahoma. Both Chinese interfaces keep the base
    // font, while the edit's input method is cleared in all three cases.
    const Case cases[] = {
        {"437", "Tahoma", GB2312_CHARSET},
        {"936", "宋体", DEFAULT_CHARSET},
        {"950", "宋体", DEFAULT_CHARSET},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ui);
        Installation install("936", c.ui);
        auto form = MakeOwned<TfrmKtSample>(nullptr);
        auto* label = Find<TLabel>(form.get(), "lblCode");
        EXPECT_EQ(label->Font()->Name(), c.fontName);
        EXPECT_EQ(label->Font()->Charset(), c.charset);
        EXPECT_EQ(Find<TEdit>(form.get(), "edCode")->ImeName(), "");
        // GetUICodePage reports the installation's interface code page as text.
        EXPECT_EQ(form->GetUICodePage(), c.ui);
    }
}

TEST(KTFormTest, CreationGivesSingleImageButtonsADisabledImage) {
    Installation install("936", "936");
    auto form = MakeOwned<TfrmKtSample>(nullptr);
    // A button with a single image gains a second one: NumGlyphs becomes 2 and the 8x8 picture
    // becomes 16x8. That is the original and its disabled image side by side, as the width test
    // below shows.
    for (const char* name : {"btnFind", "btnPrint"}) {
        SCOPED_TRACE(name);
        TComponent* single = form->FindComponent(name);
        EXPECT_EQ(GetOrdProp(single, "NumGlyphs"), 2);
        auto* glyph = dyn<TBitmap>(GetObjectProp(single, "Glyph"));
        ASSERT_NE(glyph, nullptr);
        EXPECT_EQ(glyph->Width(), 16);
        EXPECT_EQ(glyph->Height(), 8);
    }
    auto* two = Find<TSpeedButton>(form.get(), "btnTwo");
    EXPECT_EQ(two->NumGlyphs(), 2);
    EXPECT_EQ(two->Glyph()->Width(), 16); // already two images: left as it was
}

// ---- Disabled images ------------------------------------------------------------------------

// A picture drawn from rows of characters: 't' the transparent colour, 'w' white, 'k' dark
// grey, 'l' light grey. The bottom-left pixel must be 't'.
std::unique_ptr<TBitmap> Picture(const std::vector<std::string>& rows, TColor transparent) {
    // Width comes from the first row and height from the number of rows. Every row must be at
    // least as long as the first, since characters are read without a bounds check.
    auto picture =
        std::make_unique<TBitmap>(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    TBitmap& bitmap = *picture;
    for (int y = 0; y < bitmap.Height(); ++y) {
        for (int x = 0; x < bitmap.Width(); ++x) {
            const char c = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            // Any character other than t, w or k becomes light grey, so 'l' works simply as the
            // fallback.
            const TColor color = c == 't'   ? transparent
                                 : c == 'w' ? clWhite
                                 : c == 'k' ? RGB(60, 60, 60)
                                            : RGB(200, 200, 200);
            bitmap.Canvas()->SetPixel(x, y, color);
        }
    }
    return picture;
}

// Checks the disabled image against the pixels expected to be marked ('#').
void ExpectEmbossed(const TBitmap& disabled, const std::vector<std::string>& marks) {
    // The system colours are resolved to RGB because the disabled image is compared as plain pixel
    // values.
    const TColor face = ColorToRGB(clBtnFace);
    const TColor shadow = ColorToRGB(clBtnShadow);
    const TColor highlight = ColorToRGB(clBtnHighlight);
    // Negative coordinates count as unmarked, so no pixel in the top row or the left column can
    // ever be a highlight.
    auto marked = [&](int x, int y) {
        return x >= 0 && y >= 0 &&
               marks[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#';
    };
    for (int y = 0; y < disabled.Height(); ++y) {
        for (int x = 0; x < disabled.Width(); ++x) {
            // A marked pixel must be shadow, and marking wins over highlight. An unmarked pixel
            // whose up-left neighbour is marked must be highlight; every other pixel is button
            // face. In the white square, (2,2) is unmarked and (1,1) is marked, so (2,2) must be
            // highlight.
            const TColor expected = marked(x, y) ? shadow : marked(x - 1, y - 1) ? highlight : face;
            EXPECT_EQ(QColorToColor(disabled.Image().pixel(x, y)), expected) << x << "," << y;
        }
    }
}

TEST(DisabledGlyphTest, MarksDarkPixelsAndLightPixelsTouchingTheTransparentColour) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        std::vector<std::string> marks;
    };
    // In the third case the dark pixel at (2,2) is marked although no transparent pixel touches
    // it. Light pixels are marked only where they share an edge with the transparent bottom-left
    // pixel, at (0,3) and (1,4). Light pixels on the picture's border are not marked just for
    // lying on the edge.
    const std::vector<Case> cases = {
        {"all transparent", {"ttt", "ttt", "ttt"}, {"...", "...", "..."}},
        {"white square: its border only",
         {"tttttt", "twwwwt", "twwwwt", "twwwwt", "twwwwt", "tttttt"},
         {"......", ".####.", ".#..#.", ".#..#.", ".####.", "......"}},
        {"dark inner pixel, light pixels on the edge of the picture",
         {"llllll", "lwwwwl", "lwkwwl", "lwwwwl", "tlllll"},
         {"......", "......", "..#...", "#.....", ".#...."}},
    };
    // The same marks are expected with black as the transparent colour as with fuchsia.
    for (TColor transparent : {clFuchsia, clBlack}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (transparent == clBlack ? " on black" : ""));
            ExpectEmbossed(*MakeDisabledGlyph(*Picture(c.rows, transparent)), c.marks);
        }
    }
}

TEST(DisabledGlyphTest, AddingTheDisabledImageDoublesTheWidth) {
    // The picture is 4x4, so after AddDisabledGlyph it must be 8x4. The left half must be the
    // untouched original and the right half must equal what MakeDisabledGlyph returns for the same
    // input.
    const std::unique_ptr<TBitmap> owned = Picture({"tttt", "twwt", "tkwt", "tttt"}, clFuchsia);
    TBitmap& picture = *owned;
    // Both sides of each comparison are converted to RGB32, so only pixel values are compared.
    const QImage original = picture.Image().convertToFormat(QImage::Format_RGB32);
    // The expected disabled image is made before AddDisabledGlyph changes the picture in place.
    const std::unique_ptr<TBitmap> disabled = MakeDisabledGlyph(picture);
    AddDisabledGlyph(picture);
    ASSERT_EQ(picture.Width(), 8);
    ASSERT_EQ(picture.Height(), 4);
    EXPECT_EQ(picture.Image().copy(0, 0, 4, 4).convertToFormat(QImage::Format_RGB32), original);
    EXPECT_EQ(picture.Image().copy(4, 0, 4, 4).convertToFormat(QImage::Format_RGB32),
              disabled->Image().convertToFormat(QImage::Format_RGB32));
    // The widened picture keeps the transparent colour of the original.
    EXPECT_EQ(picture.TransparentColor(), clFuchsia);
}

// ---- Language files of the class chain ------------------------------------------------------

TEST(KTFormLanguageTest, ShowingAppliesTheFilesFromTheBaseWindowDownToItsOwnClass) {
    // An English (437) interface reads its files from the ENG folder.
    Installation install("936", "437");
    install.WriteLng(
        "ENG", "TKTForm",
        "<KTForm Caption=\"Base\"><lblCode Caption=\"from base\" Hint=\"base hint\"/></KTForm>");
    // no TfrmKtBase.Lng: skipped silently
    install.WriteLng("ENG", "TfrmKtSample",
                     "<TfrmKtSample Caption=\"Expense report\"><lblCode Caption=\"Expense code\"/>"
                     "<btnOk Caption=\"OK\"/></TfrmKtSample>");
    auto form = MakeOwned<TfrmKtSample>(nullptr);
    // The root element of each file applied, in order.
    std::vector<std::string> applied;
    // Only nodes applied to the form itself are recorded, so each file that is applied shows up
    // once, under its root element's name.
    form->LangController()->AfterLoadComponent = [&](TComponent* c, const TXmlNode& node) {
        if (c == form.get())
            applied.push_back(node.Name());
    };
    // Showing applies the files from TKTForm's down to TfrmKtSample's, and later files override
    // earlier ones attribute by attribute. So lblCode's caption comes from the sample file, while
    // its hint, set only in the base file, survives.
    form->Show();
    EXPECT_EQ(applied, (std::vector<std::string>{"KTForm", "TfrmKtSample"}));
    EXPECT_EQ(form->Caption(), "Expense report");
    auto* label = Find<TLabel>(form.get(), "lblCode");
    EXPECT_EQ(label->Caption(), "Expense code"); // the derived class's file wins
    EXPECT_EQ(label->Hint(), "base hint");
    EXPECT_EQ(Find<TButton>(form.get(), "btnOk")->Caption(), "OK");
    form->Hide();

    applied.clear();
    // With false, only the form's own class file is applied, not the base window's.
    form->LoadLanguage(form.get(), false);
    EXPECT_EQ(applied, std::vector<std::string>{"TfrmKtSample"});
    applied.clear();
    // LoadLanguageExceptBase leaves out TKTForm's file; even with true it applies only the sample
    // file here.
    form->LoadLanguageExceptBase(form.get(), true);
    EXPECT_EQ(applied, std::vector<std::string>{"TfrmKtSample"});
}

TEST(KTFormLanguageTest, AFileThatDoesNotParseRaisesTheControllersError) {
    Installation install("936", "437");
    // The lblCode element is never closed, so the file does not parse. Loading with true reads the
    // class chain, which includes this TfrmKtBase file, and the controller's error escapes.
    install.WriteLng("ENG", "TfrmKtBase", "<frmKtBase><lblCode Caption=\"x\"></frmKtBase>");
    auto form = MakeOwned<TfrmKtSample>(nullptr);
    EXPECT_THROW(form->LoadLanguage(form.get(), true), LanguageControllerError);
}

TEST(KTFormLanguageTest, TranslatesTextsByKeyWithTheDefaultInTheInterfacesForm) {
    // A 950 interface reads CHT files, and this one is written in Big5.
    Installation install("936", "950");
    install.WriteLng("CHT", "TfrmBaseGene", "<TfrmBaseGene><sOption Msg=\"選項\"/></TfrmBaseGene>",
                     "Big5");
    auto form = MakeOwned<TKTForm>(nullptr);
    struct Case {
        const char* key;
        bool convertDefault;
        const char* expected;
    };
    // A key found in the file yields the file's text. A missing key yields the default, which is
    // converted to traditional only when convertDefault is true.
    const Case cases[] = {
        {"sOption", false, "選項"},
        {"sMissing", false, "方案名称"},
        {"sMissing", true, "方案名稱"},
    };
    for (const Case& c : cases) {
        // Starting from a sentinel shows that every case actually wrote the result.
        std::string result = "unchanged";
        form->TranslatedText("TfrmBaseGene", c.key, result, c.convertDefault, "方案名称");
        EXPECT_EQ(result, c.expected) << c.key << " " << c.convertDefault;
    }
}

// ---- Conversion -----------------------------------------------------------------------------

TEST(KTFormConvertTest, ConvertsTheWindowOnce) {
    Installation install("936", "950");
    auto form = MakeOwned<TfrmKtSample>(nullptr);
    // With system 936 and interface 950 the interface kind is 2, the GB-to-Big5 direction seen in
    // the converter tests.
    EXPECT_EQ(form->GetUIConvertKind(), 2);
    form->ConvertForm();
    EXPECT_TRUE(form->Converted());
    auto* label = Find<TLabel>(form.get(), "lblCode");
    EXPECT_EQ(label->Caption(), "費用代碼");
    EXPECT_EQ(label->Font()->Charset(), CHINESEBIG5_CHARSET);
    // A simplified caption set after the first pass stays unconverted by the second call, because
    // the window is already marked as converted.
    label->SetCaption("报表");
    form->ConvertForm();
    EXPECT_EQ(label->Caption(), "报表");
}

TEST(KTFormConvertTest, ShowsConvertedMessagesCaptionedLikeTheWindow) {
    Installation install("936", "936");
    auto form = MakeOwned<TKTForm>(nullptr);
    form->SetCaption("费用报表");
    std::string caption;
    // The scope intercepts modal dialogs. The handler records the dialog's caption and answers OK
    // instead of waiting for a user.
    TModalHandlerScope scope([&](TCustomForm& dialog) -> TModalResult {
        caption = dialog.Caption();
        return mrOk;
    });
    EXPECT_EQ(form->ConvertedMessageDlg("完成", mtInformation, {mbOK}), mrOk);
    EXPECT_EQ(caption, "费用报表");
    // An empty text yields 0 rather than a modal result.
    EXPECT_EQ(form->ConvertedMessageDlg("", mtInformation, {mbOK}), 0);
}

// ---- The module's components ---------------------------------------------------------------

class TfrmKtParts : public TKTForm {
    STEWARD_CLASS(TfrmKtParts, TKTForm)
    explicit TfrmKtParts(TComponent* owner);
};
STEWARD_REGISTER_CLASS(TfrmKtParts, [](auto&) {});

const TFormDescription kParts = {
    {{"Name", "frmKtParts"}, {"Caption", "费用报表"}, {"Width", "520"}, {"Height", "300"}},
    {},
    {{"sp01", "TSelectPanel", "", {8, 8, 480, 160}, "费用代码", "", {{"HintWord", "费用代码"}}, {}},
     {"edSubject", "TKtBtnDBEdit", "", {8, 180, 120, 21}, "", "", {}, {}}}};

TfrmKtParts::TfrmKtParts(TComponent* owner) : TKTForm(owner) {
    LoadFormDescription(this, kParts);
    auto* panel = dyn<TSelectPanel>(FindComponent("sp01"));
    // Every text list of the panel, plus a list column and a list item, is filled so the
    // conversion test can check each of them.
    panel->BeginWords()->SetText("从");
    panel->FinalWords()->SetText("至");
    panel->ChildHints()->SetText("选择\n起始代码\n查询");
    panel->ListBox->Columns()->Add()->SetCaption("代码");
    panel->ListBox->Items()->Add()->SetCaption("管理费用");
}

TEST(KTFormComponentsTest, SelectionPanelsAndLookupEditsGetDisabledImagesAndConvertedTexts) {
    Installation install("936", "950");
    auto form = MakeOwned<TfrmKtParts>(nullptr);
    auto* panel = Find<TSelectPanel>(form.get(), "sp01");
    auto* edit = Find<TKtBtnDBEdit>(form.get(), "edSubject");
    ASSERT_TRUE(panel && edit);

    // These buttons belong to the panel and the edit rather than to the description. After
    // creation each must hold two images, checked as a width of twice the height.
    for (TSpeedButton* button :
         {static_cast<TSpeedButton*>(panel->btnBegin), static_cast<TSpeedButton*>(panel->btnFinal),
          static_cast<TSpeedButton*>(panel->btnOpenWin),
          static_cast<TSpeedButton*>(edit->Button())}) {
        SCOPED_TRACE(button->Name());
        EXPECT_EQ(button->NumGlyphs(), 2);
        EXPECT_EQ(button->Glyph()->Width(), 2 * button->Glyph()->Height());
    }

    form->ConvertForm();
    EXPECT_EQ(panel->Caption(), "費用代碼");
    EXPECT_EQ(panel->HintWord(), "費用代碼");
    // String lists read back with a newline after each line, so a one-line list reads as "從\n".
    EXPECT_EQ(panel->BeginWords()->Text(), "從\n");
    EXPECT_EQ(panel->FinalWords()->Text(), "至\n");
    EXPECT_EQ(panel->ChildHints()->Text(), "選擇\n起始代碼\n查詢\n");
    EXPECT_EQ(panel->ListBox->Columns()->Items(0)->Caption(), "代碼");
    EXPECT_EQ(panel->ListBox->Items()->Item(0)->Caption(), "管理費用");
}

} // namespace
