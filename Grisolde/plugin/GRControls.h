// The Grisolde dialog as data: every control with its kind, text, frame, range, initial value,
// divisor, tab page and initial state. CreateCtls walks the table; the range and initial value
// also serve the settings files and the reset.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string_view>

namespace grisolde {

// Kinds by the framework's control-kind values; Label is a static text beside its anchor.
enum class K : int {
  // The values follow the framework and leave gaps, so a new kind needs its framework value, not
  // the next free number. For valueRange a Slider takes min..max from its row, a Popup its item
  // indices and a CheckBox 0..1, while Push, Group, Preview, Progress and Static accept only their
  // init.
  Slider = 1, Push = 6, CheckBox = 7, Group = 9, Preview = 10, Popup = 12, Progress = 14, Static = 16,
  // Toggle and ImageCheck are two-state like CheckBox and share its 0..1. Tab is ranged by its
  // page list just as a pop-up is by its items, and Swatch holds a 24-bit colour, 0 to 0xFFFFFF.
  // Square, MenuButton and Help have no case in valueRange and fall to its default.
  Square = 26, Toggle = 27, Tab = 28, ImageCheck = 31, MenuButton = 33, Help = 35, Swatch = 37,
  // None of these has a case in valueRange, so clampToControl turns whatever it is given for them
  // into the row's init, which is 0 in each of their rows. Label's 1000 stands well clear of the
  // other values, the highest of which is 44.
  Histogram = 40, HueBar = 41, Container = 42, IconGrid = 43, Link = 44, Label = 1000,
};

// Slider rows must not use it: valueRange copies a slider's min and max as they are, so kR in both
// would clamp each value to INT_MIN. In the other kinds' rows it fills both columns and is never
// read as a bound.
constexpr int kR = INT_MIN;  // no range of its own: the kind decides (items, 0..1, colours)
// The only two values in the table's state column. They describe the dialog at creation and have
// no bearing on values: a hidden control has a range and an initial value just like a shown one.
constexpr int kShown = 3, kHidden = 0;

// tab: 93, 97 or 101 with the page index; 0 for the content view; -88 inside the help text 88.
struct CtlDef {
  // The control's number and the key for findCtl. It must lie in 0..255, because the index uses it
  // directly as an array subscript, and it must be unique, because a second row with the same
  // number would replace the first in the index. Gaps are fine: 2, 19 and 66 have no row, and
  // findCtl returns null for them.
  int n;
  // Decides which of the other fields count. valueRange reads min and max for sliders, text for
  // pop-ups and tab views, and init for the kinds without a range of their own. An entry in
  // kSharedRanges is tried before the kind is looked at.
  K kind;
  // For other kinds it is the caption, the starting text of a static, or a bitmap name for
  // MenuButton and ImageCheck. In lists '|' separates the items, so no item may contain it. An
  // empty list would still count as one item, since itemCount adds 1 to the number of bars.
  const char* text;  // the item list for pop-ups and tab views
  // Controls on a tab page use coordinates of that page, not of the dialog: slider 10 is at 83, 78
  // although its tab view 93 begins at 501, 209. Labels fill in only the height, 14, since their
  // place comes from the anchor. Rows 86 and 88 leave all four at 0.
  int x, y, w, h;
  // Both ends are inclusive and count in raw units, before div is applied. min must not exceed
  // max, because std::clamp requires ordered bounds. For a slider listed in kSharedRanges these
  // are not the accepted limits: slider 51 has 0..255 here but accepts -127..255.
  int min, max;
  // Raw like min and max: an item index for pop-ups, 0 or 1 for check boxes, a colour for
  // swatches. Pop-up 0 starts at 2, \"Expert Mode\", and pop-up 129 at 15, \"Fit\". Read it
  // through initialValue, which clamps it: slider 71 has 50 here but a maximum of 40, so it starts
  // at 40.
  int init;
  // Sliders 21, 62, 63, 65 and 71 have 10, the other rows 1. Ranges, clamping and initial values
  // ignore it and stay in raw units. Slider 21 thus runs over the integers -20..30, which divided
  // by 10 are -2.0..3.0, and slider 62 starts at 125, or 12.5.
  int div;
  // page is the zero-based position in the tab view's item list, so reordering that list means
  // changing this column too. Pop-up 8 with tab 93 and page 3 belongs to \"Lab\", the fourth item
  // of kTab93Items. Rows with tab 0 or -88 have page 0.
  int tab, page;
  // Controls that depend on an effect pop-up mostly start hidden while the pop-up itself is shown:
  // pop-up 1 starts at \"Off\" with the sliders 10 to 14 hidden. The sliders on page 2 of tab view
  // 97 have no such pop-up and start shown.
  int state;
  // The other kinds hold -1. Zero could not mean \"none\", because label 140 stands beside control
  // 0. A label has the same tab, page and state as its anchor. Its row may come before the
  // anchor's, as 211 does before 212, so a walk through the table cannot count on having met the
  // anchor already.
  int anchor;  // labels: the control they stand beside
};

// Item lists; every "--" separator takes an index.
inline constexpr char kModeItems[] =
    "Photography Mode|B/W Quick Mode|Expert Mode|--|B/W Films|Film Grain|B/W Filters|ND Filters|Diffusion Filters|Development|Lab Effects|Paper Grade|Color Tone|Frames|--|Split B/W|Selective B/W|Split Color|Vignette Blur|Dark Mist";
// Eleven items, 0..10, with separators at 1, 4 and 8. \"Linear Mask\" is therefore 2 and \"Frame\"
// 10. clampToControl checks only the ends, so it turns 12 into 10 but lets a separator's index
// through unchanged.
inline constexpr char kMaskItems[] =
    "Off|--|Linear Mask|Circular Mask|--|Color Mask|Saturation Mask|Brightness Mask|--|Vignette|Frame";
// Eight items, 0..7, with separators at 1 and 5: the first group takes 2..4 and the two mists 6
// and 7. This is pop-up 3 on the \"Soften\" page.
inline constexpr char kSoftenItems[] = "Off|--|Diffusor|Soft Focus|Fog|--|Bright Mist|Dark Mist";
// Eight items, 0..7. Unlike the other effect lists it has no \"Off\": index 0 is a working method,
// and the separators fall at 2 and 5, so \"Channel Mixer\" is 4 and \"Split B/W\" 7.
inline constexpr char kMethodItems[] = "Standard|Desaturation|--|Color Filter|Channel Mixer|--|Infra-Red|Split B/W";
// Seven items, 0..6, with separators at 1 and 4. \"Standard\" is 2 here but 0 in kMethodItems, so
// an index means nothing without its pop-up.
inline constexpr char kColorizeItems[] = "Off|--|Standard|Enhanced|--|Partial Toning|Split Toning";
// Four items, 0..3. With the separator at 1 the two working choices are 2 and 3, not 1 and 2.
inline constexpr char kSelectiveItems[] = "Off|--|Simple|Expert";
// Eleven items, 0..10, separators at 1 and 6. The plain grains take 2..5 and their colour versions
// 7..10 in the same order, so the two differ by 5: \"Rough Grain\" is 4 and \"Rough Color Grain\"
// 9. An insertion in one group alone would break that.
inline constexpr char kGrainItems[] =
    "Off|--|Digital Grain|Film Grain|Rough Grain|Extreme Grain|--|Digital Color Grain|Color Film Grain|Rough Color Grain|Extreme Color Grain";
// Seven items, 0..6, with a single separator at 1, so the effects run without a gap from 2 to 6.
// Pop-up 176 uses the separate list kLabEffectItems, whose indices do not match these.
inline constexpr char kLabItems[] = "Off|--|Lith Film|Monochrome|Posterization|Solarization|Pseudo-Solarization";
// Eleven items, 0..10, separators at 1 and 6. Both groups run left, right, top, bottom, so the
// colour views are 2..5 and the B/W views 7..10, and adding 5 leads from one to the other.
inline constexpr char kSplitItems[] =
    "Split View Off|--|Color Left View|Color Right View|Color Top View|Color Bottom View|--|B/W Left View|B/W Right View|B/W Top View|B/W Bottom View";
// Sixteen items in step with zoomOfItem and itemOfZoom, which hold the positions as fixed numbers;
// a change here means a change there. Each percentage is 100 divided by the factor, cut to a whole
// number: item 2 is factor 3, \"33%\", and item 12 is factor 14, \"7%\". The separator takes 14,
// which puts \"Fit\" at 15.
inline constexpr char kZoomItems[] = "100%|50%|33%|25%|20%|16%|14%|12%|11%|10%|9%|8%|7%|6%|--|Fit";
// Forty-eight items, 0..47, with separators at 1, 7, 23 and 41. \"Custom\" is 47 and follows the
// last group without a separator of its own, unlike in the other preset lists.
inline constexpr char kFilmItems[] =
    "None (Digital)|--|Orthochromatic|Orthopanchromatic|Panchromatic|Superpanchromatic|Infra-Red|--|Agfa APX|Agfa Scala|Fuji Neopan Acros|Fuji Neopan|Illford Delta|Illford FP4 Plus|Illford HP5 Plus|Illford Ortho Plus|Illford PAN F Plus|Illford XP2 Super|Kodak BW CN|Kodak PLUS-X|Kodak TMAX|Kodak TRI-X|Rollei R3|--|Adox CHS 50|Adox CHS 100|Adox CHS 100 PL|Adox CMS 20|Classicpan|Fomapan Classic|Fomapan|Fortepan|Kodak Tech Pan|Kodak PORTRA|Kodak Copy Film|Maco Cube|Maco PO|Polaroid 54|Polaroid 55|Rollei Ortho|Rollei Retro|--|Ilford SFX|Kodak HIE|Konica IR|Maco IR|Rollei IR|Custom";
// Ten items, 0..9, separators at 1 and 8. The speeds take 2..7 and double from item to item, so
// item i stands for ISO 100 shifted left by i - 2: item 5 gives 800. \"Custom\" is 9.
inline constexpr char kFilmGrainItems[] = "None|--|ISO 100|ISO 200|ISO 400|ISO 800|ISO 1600|ISO 3200|--|Custom";
// Seventeen items, 0..16, with separators at 1, 8 and 15. The first colour group takes 2..7, the
// second 9..14, and \"Custom\" is 16.
inline constexpr char kFilterItems[] =
    "None|--|Red|Orange|Yellow|Yellow-Green|Green|Emerald|--|Cyan|Skyblue|Blue|Violet|Magenta|Red-Violet|--|Custom";
// Eighteen items, 0..17, separators at 1, 5, 12 and 16. The plain filters are 2..4, the graduated
// ones 6..11, the polarizers 13..15 and \"Custom\" 17. The digit in a name is not its index:
// \"ND4\" is item 3.
inline constexpr char kNDItems[] =
    "None|--|ND2|ND4|ND8|--|ND Grad|ND2 Grad L|ND4 Grad M|ND8 Grad|ND8 Grad S|ND8 Grad F|--|Polarizer Light|Polarizer Medium|Polarizer Strong|--|Custom";
// Eighteen items, 0..17, separators at 1, 6, 11 and 16. The numbered names sit at a fixed offset
// in their group: \"Pastel\" 1 to 4 at 7..10 and \"Mist\" 1 to 4 at 12..15. \"Diffusor Light\"
// comes first in its group, so \"Diffusor 1\" is 3.
inline constexpr char kDiffusionItems[] =
    "None|--|Diffusor Light|Diffusor 1|Diffusor 2|Diffusor 3|--|Pastel 1|Pastel 2|Pastel 3|Pastel 4|--|Mist 1|Mist 2|Mist 3|Mist 4|--|Custom";
// Twenty-three items, 0..22, with separators at 1, 6, 11, 16 and 21. Between them lie four groups
// of four, starting at 2, 7, 12 and 17, and \"Custom\" is 22.
inline constexpr char kDevelopmentItems[] =
    "None (Standard)|--|Extra Short|Short|Long|Extra Long|--|Flat Contrast|Low Contrast|High Contrast|Hard Contrast|--|Dark Shadows|Bright Hightlights|Darken|Brighten|--|Hard Darkness|Hard Brightness|Low Key|High Key|--|Custom";
// Twelve items, 0..11, separators at 1 and 10. Up to 7 the effects come in pairs, the strong
// version on the even index and the light one after it; the two solarizations follow at 8 and 9.
inline constexpr char kLabEffectItems[] =
    "None|--|Lith-Film Strong|Lith-Film Light|Monochrome Strong|Monochrome Light|Posterized Strong|Posterized Light|Solarization|Double Solarization|--|Custom";
// Nine items, 0..8, separators at 1 and 7. Grade 2 comes first as the neutral choice and is
// missing from the run below, so grade and index differ: grades 0 and 1 are items 2 and 3, grades
// 3, 4 and 5 are items 4, 5 and 6.
inline constexpr char kPaperItems[] =
    "Grade 2 - Normal|--|Grade 0 - Extra Soft|Grade 1 - Soft|Grade 3 - Special|Grade 4 - Hard|Grade 5 - Extra Hard|--|Custom";
// Twenty-four items, 0..23, with separators at 1 and 22. The tones fill 2..21 in one unbroken
// group and \"Custom\" is 23, so a new tone also moves \"Custom\".
inline constexpr char kColorToneItems[] =
    "None|--|Bromoil|Collodion|Copper|Chrysotype|Cyanotype|Daguerreotype|Gold|Iron|Kallitype|Lead|Palladium|Platinum|Selenium|Sepia|Sepia Yellow|Sepia Red|Sienna|Silver|Silver Gelatin|Uranium|--|Custom";
// Twenty-seven items, 0..26, separators at 1, 8, 15, 22 and 25. White and black frames come in
// matching order: a rectangular black frame is its white one plus 7 (\"Line\" is 3 and 10), an
// oval one plus 3 (16 and 19), the circular one plus 1 (23 and 24). \"Custom\" is 26.
inline constexpr char kFrameItems[] =
    "None|--|Rect - White Simple|Rect - White Line|Rect - White Border|Rect - White Transparent|Rect - White Thin|Rect - White Double|--|Rect - Black Simple|Rect - Black Line|Rect - Black Border|Rect - Black Transparent|Rect - Black Thin|Rect - Black Double|--|Oval - White Hard|Oval - White Medium|Oval - White Soft|Oval - Black Hard|Oval - Black Medium|Oval - Black Soft|--|Circular - White Vignette|Circular - Black Vignette|--|Custom";
// Seventeen items, 0..16, and no separators, so each index is a real choice: \"Red\", \"Green\"
// and \"Blue\" are 3..5 and \"Highlights\" is 16.
inline constexpr char kHistoChannelItems[] =
    "RGB|Intensity|Luminosity|Red|Green|Blue|Hue|Saturation|Lightness|Colors|Cyan|Magenta|Yellow|Black|White|Shadows|Highlights";
// Four items, 0..3, for pop-up 204, which starts at 0, \"Filled\".
inline constexpr char kHistoStyleItems[] = "Filled|Gradient|Line|Dot";
// Three items, 0..2. The order is not that of kResetItems: \"Previous Settings\" is 0 here and 1
// there, \"Logged Settings\" 2 here and 3 there, so the values of pop-ups 212 and 214 cannot be
// exchanged.
inline constexpr char kStartUpItems[] = "Previous Settings|Default Settings|Logged Settings";
// Four items, 0..3, for pop-up 214. \"Own Defaults\" at 2 has no counterpart in kStartUpItems.
inline constexpr char kResetItems[] = "Default Settings|Previous Settings|Own Defaults|Logged Settings";
// Two items, so pop-up 228 accepts 0 and 1 and starts at 0, \"English\".
inline constexpr char kLanguageItems[] = "English|German";
// The page column of the rows with tab 93 counts along this list. Each page has its own effect
// pop-up: 1, 3, 7 and 8 for pages 0 to 3. The tab view's own value is the page index, 0..3.
inline constexpr char kTab93Items[] = "Mask|Soften|Grain|Lab";
// Pages for the rows with tab 97. Pop-ups 4, 6 and 5 sit on pages 0, 1 and 3; page 2, \"General\",
// has none, only sliders, a check box and a menu button.
inline constexpr char kTab97Items[] = "Convert|Selective|General|Colorize";
// Pages for the rows with tab 101: the help text 88 on page 0, the histogram 85 on 1, the colour
// readouts on 2 and the preferences on 3.
inline constexpr char kTab101Items[] = "Help|Histo|Info|Prefs";
// Adjacent literals join into one string, so the space at the end of a piece keeps the words apart
// across the join. It is the text of the static control 88, not a list, and valueRange does not
// count items in it.
inline constexpr char kHelpIntro[] =
    "This text box displays useful information when moving the mouse over a control or when "
    "creating a sample area on the preview. If you know Grisolde very well, you can deactivate the "
    "check box at the right bottom to keep this text box from updating.";

// Items of a '|'-separated list.
constexpr int itemCount(std::string_view list) { return 1 + int(std::count(list.begin(), list.end(), '|')); }

// clang-format off
//  n    kind         text                              x     y     w     h    min    max       init  div   tab pg state  anchor
inline constexpr CtlDef kControlTable[] = {
  {  0, K::Popup,     kModeItems,                         574,  569,  145,   22,    kR,    kR,         2,   1,    0, 0, kShown,   -1},
  {  1, K::Popup,     kMaskItems,                          83,   93,  125,   22,    kR,    kR,         0,   1,   93, 0, kShown,   -1},
  {  3, K::Popup,     kSoftenItems,                        83,   93,  125,   22,    kR,    kR,         0,   1,   93, 1, kShown,   -1},
  {  4, K::Popup,     kMethodItems,                        83,  135,  125,   22,    kR,    kR,         0,   1,   97, 0, kShown,   -1},
  {  5, K::Popup,     kColorizeItems,                      83,  135,  125,   22,    kR,    kR,         0,   1,   97, 3, kShown,   -1},
  {  6, K::Popup,     kSelectiveItems,                     83,  135,  125,   22,    kR,    kR,         0,   1,   97, 1, kShown,   -1},
  {  7, K::Popup,     kGrainItems,                         83,   93,  130,   22,    kR,    kR,         0,   1,   93, 2, kShown,   -1},
  {  8, K::Popup,     kLabItems,                           83,   93,  125,   22,    kR,    kR,         0,   1,   93, 3, kShown,   -1},
  {  9, K::CheckBox,  "Invert",                           224,   -1,   60,   18,    kR,    kR,         0,   1,   93, 0, kHidden,   -1},
  { 10, K::Slider,    "Tone",                              83,   78,  140,   12,     0,   255,         0,   1,   93, 0, kHidden,   -1},
  { 11, K::Slider,    "Offset",                            83,   78,  140,   12,     0,   255,       128,   1,   93, 0, kHidden,   -1},
  { 12, K::Slider,    "Density",                           83,   59,  140,   12,  -100,   100,        32,   1,   93, 0, kHidden,   -1},
  { 13, K::Slider,    "Ovality",                           83,   40,  140,   12,  -100,   100,         0,   1,   93, 0, kHidden,   -1},
  { 14, K::Slider,    "Rotation",                          83,   21,  140,   12,   -90,    90,         0,   1,   93, 0, kHidden,   -1},
  { 15, K::Swatch,    "",                                   2,   49,   32,   32,    kR,    kR,  0x000000,   1,   93, 0, kHidden,   -1},
  { 16, K::Toggle,    "N",                                213,   97,   20,   15,    kR,    kR,         0,   1,   93, 0, kHidden,   -1},
  { 17, K::Toggle,    "P",                                235,   97,   20,   15,    kR,    kR,         0,   1,   93, 0, kHidden,   -1},
  { 18, K::Slider,    "Limit",                             83,   59,  140,   12,     0,   255,       128,   1,   93, 0, kHidden,   -1},
  { 20, K::Slider,    "Brighten",                          83,  138,  140,   12,  -300,   300,         0,   1,   97, 2, kShown,   -1},
  { 21, K::Slider,    "Multigrade",                        83,   42,  140,   12,   -20,    30,         0,  10,   97, 2, kShown,   -1},
  { 22, K::Slider,    "Amplify",                           83,   80,  140,   12,  -127,   128,         0,   1,   97, 2, kShown,   -1},
  { 23, K::Slider,    "Paper Density",                     83,   23,  140,   12,     0,   100,         0,   1,   97, 2, kShown,   -1},
  { 24, K::Slider,    "Color Contrast",                    83,   61,  140,   12,  -100,   100,         0,   1,   97, 2, kShown,   -1},
  { 25, K::Slider,    "S-Contrast",                        83,  118,  140,   12,  -100,   100,         0,   1,   97, 2, kShown,   -1},
  { 26, K::Slider,    "H-Contrast",                        83,   99,  140,   12,  -100,   100,         0,   1,   97, 2, kShown,   -1},
  { 27, K::CheckBox,  "",                                   1,  108,   18,   13,    kR,    kR,         0,   1,   97, 2, kShown,   -1},
  { 28, K::Slider,    "Transparency",                      83,    2,  140,   12,     0,   100,         0,   1,   93, 0, kHidden,   -1},
  { 29, K::CheckBox,  "Color",                            169,   -1,   50,   18,    kR,    kR,         0,   1,   93, 0, kHidden,   -1},
  { 30, K::Slider,    "Intensity",                         83,   78,  140,   12,     0,   100,       100,   1,   93, 1, kHidden,   -1},
  { 31, K::Slider,    "Radius",                            83,   59,  140,   12,     0,   100,         8,   1,   93, 1, kHidden,   -1},
  { 32, K::Slider,    "Threshold",                         83,   40,  140,   12,     0,   255,        32,   1,   93, 1, kHidden,   -1},
  { 33, K::Slider,    "Color Filter",                      83,   21,  140,   12,     0,   255,        32,   1,   93, 1, kHidden,   -1},
  { 34, K::CheckBox,  "Lock",                             213,   95,   60,   18,    kR,    kR,         0,   1,   93, 0, kHidden,   -1},
  { 35, K::CheckBox,  "ND Grad",                           89,   -1,   75,   18,    kR,    kR,         0,   1,   93, 0, kHidden,   -1},
  { 36, K::Slider,    "Amount",                            83,   59,  140,   12,     0,   255,        64,   1,   93, 3, kHidden,   -1},
  { 37, K::Slider,    "Amount B",                          83,   40,  140,   12,     0,   255,        64,   1,   93, 3, kHidden,   -1},
  { 38, K::CheckBox,  "Log Settings",                     160,    7,  130,   18,    kR,    kR,         0,   1,  101, 3, kShown,   -1},
  { 39, K::Popup,     kSplitItems,                         80,    5,  137,   22,    kR,    kR,         0,   1,    0, 0, kShown,   -1},
  { 40, K::CheckBox,  "Preserve",                         208,  137,   65,   18,    kR,    kR,         1,   1,   97, 0, kHidden,   -1},
  { 41, K::Slider,    "Hue",                               83,  118,  140,   12,     0,   255,        75,   1,   97, 0, kHidden,   -1},
  { 42, K::Slider,    "Green",                             83,   99,  140,   12,  -200,   200,       128,   1,   97, 0, kHidden,   -1},
  { 43, K::Slider,    "Blue",                              83,   80,  140,   12,  -200,   200,       128,   1,   97, 0, kHidden,   -1},
  { 44, K::Slider,    "Range",                             83,  118,  140,   12,     0,   255,       128,   1,   97, 0, kHidden,   -1},
  { 45, K::Swatch,    "",                                   2,   89,   32,   32,    kR,    kR,  0x808080,   1,   97, 0, kHidden,   -1},
  { 46, K::Slider,    "Contrast",                          83,  118,  140,   12,  -128,   128,         0,   1,   97, 0, kHidden,   -1},
  { 47, K::CheckBox,  "Histo Zoom",                       160,   25,  130,   18,    kR,    kR,         1,   1,  101, 3, kShown,   -1},
  { 48, K::Slider,    "Brightness",                        83,   99,  140,   12,  -128,   128,         0,   1,   97, 0, kHidden,   -1},
  { 49, K::CheckBox,  "Double",                           210,   95,   68,   18,    kR,    kR,         0,   1,   93, 3, kHidden,   -1},
  { 50, K::Slider,    "Saturation",                        83,   42,  140,   12,  -100,   100,         0,   1,   97, 3, kHidden,   -1},
  { 51, K::Slider,    "Red",                               83,  118,  140,   12,     0,   255,         0,   1,   97, 3, kHidden,   -1},
  { 52, K::Slider,    "Green",                             83,   99,  140,   12,  -100,   100,         0,   1,   97, 3, kHidden,   -1},
  { 53, K::Slider,    "Blue",                              83,   80,  140,   12,  -100,   100,         0,   1,   97, 3, kHidden,   -1},
  { 54, K::Slider,    "Contrast",                          83,    4,  140,   12,  -127,   128,         0,   1,   97, 3, kHidden,   -1},
  { 55, K::Swatch,    "",                                   2,   89,   32,   32,    kR,    kR,  0xA0A0FF,   1,   97, 3, kHidden,   -1},
  { 56, K::Slider,    "Tonality",                          83,   23,  140,   12,  -100,   100,         0,   1,   97, 3, kHidden,   -1},
  { 57, K::Slider,    "Transition",                        83,   23,  140,   12,     0,   255,        30,   1,   97, 3, kHidden,   -1},
  { 58, K::CheckBox,  "Preserve",                         208,  137,   65,   18,    kR,    kR,         1,   1,   97, 3, kHidden,   -1},
  { 59, K::Slider,    "Threshold",                         83,   42,  140,   12,     0,   255,       128,   1,   97, 3, kHidden,   -1},
  { 60, K::Slider,    "Brightness",                        83,   80,  140,   12,  -100,   100,         0,   1,   97, 1, kHidden,   -1},
  { 61, K::Slider,    "Contrast",                          83,   61,  140,   12,  -100,   100,         0,   1,   97, 1, kHidden,   -1},
  { 62, K::Slider,    "Outside",                           83,   78,  140,   12,     0,  1000,       125,  10,   93, 0, kHidden,   -1},
  { 63, K::Slider,    "Border",                            83,   59,  140,   12,     0,  1000,        40,  10,   93, 0, kHidden,   -1},
  { 64, K::Slider,    "Impact",                            83,   42,  140,   12,     0,   100,         0,   1,   97, 1, kHidden,   -1},
  { 65, K::Slider,    "Inside",                            83,   40,  140,   12,     0,  1000,        40,  10,   93, 0, kHidden,   -1},
  { 67, K::HueBar,    "",                                  12,    4,  256,   20,    kR,    kR,         0,   1,   97, 1, kHidden,   -1},
  { 68, K::CheckBox,  "Uniform",                          210,   95,   70,   18,    kR,    kR,         0,   1,   93, 2, kHidden,   -1},
  { 69, K::Static,    "Grey Levels: ",                     83,    2,   95,   14,    kR,    kR,         0,   1,   93, 3, kHidden,   -1},
  { 70, K::Slider,    "Intensity",                         83,   78,  140,   12,     0,   200,        50,   1,   93, 2, kHidden,   -1},
  { 71, K::Slider,    "Size",                              83,   59,  140,   12,     0,    40,        50,  10,   93, 2, kHidden,   -1},
  { 72, K::Slider,    "Highlights",                        83,   40,  140,   12,  -100,   100,         0,   1,   93, 2, kHidden,   -1},
  { 73, K::Slider,    "Shadows",                           83,    2,  140,   12,  -100,   100,         0,   1,   93, 2, kHidden,   -1},
  { 74, K::Slider,    "Midtones",                          83,   21,  140,   12,  -100,   100,         0,   1,   93, 2, kHidden,   -1},
  { 75, K::Slider,    "Intensity",                         83,   78,  140,   12,     0,   100,       100,   1,   93, 3, kHidden,   -1},
  { 76, K::Slider,    "Threshold",                         83,   59,  140,   12,     0,   255,        64,   1,   93, 3, kHidden,   -1},
  { 77, K::Slider,    "Shadows",                           83,   40,  140,   12,     0,   255,        64,   1,   93, 3, kHidden,   -1},
  { 78, K::Slider,    "Highlights",                        83,   21,  140,   12,     0,   255,        32,   1,   93, 3, kHidden,   -1},
  { 79, K::Label,     "Method",                             0,    0,    0,   14,    kR,    kR,         0,   1,   97, 0, kShown,    4},
  { 80, K::CheckBox,  "Vig Blur",                          79,   -1,   80,   18,    kR,    kR,         0,   1,   93, 0, kHidden,   -1},
  { 81, K::Slider,    "Highlight-Hue",                     83,   99,  140,   12,     0,   255,        25,   1,   97, 0, kHidden,   -1},
  { 82, K::Slider,    "Threshold",                         83,   80,  140,   12,     0,   255,       128,   1,   97, 0, kHidden,   -1},
  { 83, K::Slider,    "Transition",                        83,   61,  140,   12,     0,   255,        64,   1,   97, 0, kHidden,   -1},
  { 84, K::Push,      "Reset",                            730,  569,   65,   28,    kR,    kR,         0,   1,    0, 0, kShown,   -1},
  { 85, K::Histogram, "",                                   9,   66,  260,   58,    kR,    kR,         0,   1,  101, 1, kShown,   -1},
  { 86, K::CheckBox,  "",                                   0,    0,    0,    0,    kR,    kR,         1,   1,  -88, 0, kShown,   -1},
  { 88, K::Static,    kHelpIntro,                           0,    0,    0,    0,    kR,    kR,         0,   1,  101, 0, kShown,   -1},
  { 89, K::Help,      "?",                                612,    4,   21,   23,    kR,    kR,         0,   1,    0, 0, kShown,   -1},
  { 90, K::Toggle,    "R",                                  0,   73,   20,   15,    kR,    kR,         1,   1,   93, 2, kHidden,   -1},
  { 91, K::Square,    "-",                                379,    7,   20,   20,    kR,    kR,         0,   1,    0, 0, kShown,   -1},
  { 92, K::Square,    "+",                                479,    7,   20,   20,    kR,    kR,         0,   1,    0, 0, kShown,   -1},
  { 93, K::Tab,       kTab93Items,                        501,  209,  299,  155,    kR,    kR,         0,   1,    0, 0, kShown,   -1},
  { 97, K::Tab,       kTab97Items,                        501,  369,  299,  196,    kR,    kR,         0,   1,    0, 0, kShown,   -1},
  {101, K::Tab,       kTab101Items,                       501,   30,  299,  164,    kR,    kR,         0,   1,    0, 0, kShown,   -1},
  {110, K::Container, "",                                 507,  226,  285,  150,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {111, K::Container, "",                                 507,  418,  285,   50,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {112, K::Container, "",                                 507,  298,  285,   70,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {113, K::Container, "",                                 507,  238,  285,  130,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {114, K::Container, "",                                 507,  278,  285,   90,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {115, K::Container, "",                                 507,  274,  285,  110,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {116, K::Container, "",                                 507,  362,  285,  110,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {117, K::Container, "",                                 507,  422,  285,   50,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {118, K::Container, "",                                 507,  290,  285,   50,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {121, K::Container, "",                                 507,  322,  285,  150,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {122, K::Container, "",                                 507,  378,  285,   50,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {123, K::Container, "",                                 507,  234,  285,  150,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {124, K::Container, "",                                 507,  278,  285,  150,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {125, K::Container, "",                                 507,  338,  285,   90,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {129, K::Popup,     kZoomItems,                         399,    4,   80,   22,    kR,    kR,        15,   1,    0, 0, kShown,   -1},
  {130, K::CheckBox,  "Instant Preview",                    3,    7,  130,   18,    kR,    kR,         0,   1,  101, 3, kShown,   -1},
  {136, K::CheckBox,  "Multi",                            219,    8,   72,   18,    kR,    kR,         0,   1,    0, 0, kShown,   -1},
  {138, K::Square,    "Fit",                              294,    7,   40,   20,    kR,    kR,         0,   1,    0, 0, kShown,   -1},
  {139, K::Square,    "100%",                             337,    7,   40,   20,    kR,    kR,         0,   1,    0, 0, kShown,   -1},
  {140, K::Label,     "Mode",                               0,    0,    0,   14,    kR,    kR,         0,   1,    0, 0, kShown,    0},
  {141, K::Label,     "Method",                             0,    0,    0,   14,    kR,    kR,         0,   1,   93, 0, kShown,    1},
  {142, K::Slider,    "Red",                               83,  118,  140,   12,  -100,   100,         0,   1,   97, 1, kHidden,   -1},
  {143, K::Slider,    "Orange",                            83,   99,  140,   12,  -100,   100,         0,   1,   97, 1, kHidden,   -1},
  {144, K::Slider,    "Yellow",                            83,   80,  140,   12,  -100,   100,         0,   1,   97, 1, kHidden,   -1},
  {145, K::Slider,    "Green",                             83,   61,  140,   12,  -100,   100,         0,   1,   97, 1, kHidden,   -1},
  {146, K::Slider,    "Cyan",                              83,   42,  140,   12,  -100,   100,         0,   1,   97, 1, kHidden,   -1},
  {147, K::Slider,    "Blue",                              83,   23,  140,   12,  -100,   100,         0,   1,   97, 1, kHidden,   -1},
  {148, K::Slider,    "Magenta",                           83,    4,  140,   12,  -100,   100,         0,   1,   97, 1, kHidden,   -1},
  {149, K::CheckBox,  "Boost",                            223,  137,   65,   18,    kR,    kR,         0,   1,   97, 1, kHidden,   -1},
  {150, K::Swatch,    "",                                   3,  104,   25,   25,    kR,    kR,  0x0000FF,   1,   97, 1, kHidden,   -1},
  {151, K::Swatch,    "",                                  34,  104,   25,   25,    kR,    kR,  0x0080FF,   1,   97, 1, kHidden,   -1},
  {152, K::Swatch,    "",                                  65,  104,   25,   25,    kR,    kR,  0x00FFFF,   1,   97, 1, kHidden,   -1},
  {153, K::Swatch,    "",                                  96,  104,   25,   25,    kR,    kR,  0x00FF00,   1,   97, 1, kHidden,   -1},
  {154, K::Swatch,    "",                                 127,  104,   25,   25,    kR,    kR,  0xFFFF00,   1,   97, 1, kHidden,   -1},
  {155, K::Swatch,    "",                                 158,  104,   25,   25,    kR,    kR,  0xFF0000,   1,   97, 1, kHidden,   -1},
  {156, K::Swatch,    "",                                 189,  104,   25,   25,    kR,    kR,  0xFF00FF,   1,   97, 1, kHidden,   -1},
  {157, K::Swatch,    "",                                 220,  104,   25,   25,    kR,    kR,  0xA0A0FF,   1,   97, 1, kHidden,   -1},
  {158, K::Swatch,    "",                                 251,  104,   25,   25,    kR,    kR,  0xAAAAAA,   1,   97, 1, kHidden,   -1},
  {160, K::MenuButton, "buttonmenu_simple2.bmp",             0,  135,   29,   26,    kR,    kR,         0,   1,   97, 2, kShown,   -1},
  {161, K::MenuButton, "buttonmenu_simple2.bmp",             0,   95,   29,   26,    kR,    kR,         0,   1,   93, 1, kShown,   -1},
  {162, K::MenuButton, "buttonmenu_simple2.bmp",             0,  135,   29,   26,    kR,    kR,         0,   1,   97, 0, kShown,   -1},
  {163, K::MenuButton, "buttonmenu_simple2.bmp",             0,  135,   29,   26,    kR,    kR,         0,   1,   97, 3, kShown,   -1},
  {164, K::MenuButton, "buttonmenu_simple2.bmp",             0,  135,   29,   26,    kR,    kR,         0,   1,   97, 1, kShown,   -1},
  {165, K::MenuButton, "buttonmenu_simple2.bmp",             0,   95,   29,   26,    kR,    kR,         0,   1,   93, 2, kShown,   -1},
  {166, K::MenuButton, "buttonmenu_simple2.bmp",             0,   95,   29,   26,    kR,    kR,         0,   1,   93, 3, kShown,   -1},
  {167, K::MenuButton, "buttonmenu_simple2.bmp",             0,   95,   29,   26,    kR,    kR,         0,   1,   93, 0, kShown,   -1},
  {169, K::MenuButton, "buttonmenu_simple2.bmp",           504,  569,   29,   26,    kR,    kR,         0,   1,    0, 0, kShown,   -1},
  {170, K::Popup,     kFilmItems,                         594,  521,  150,   22,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {171, K::Popup,     kFilmGrainItems,                    594,  494,  150,   22,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {172, K::Popup,     kFilterItems,                       594,  452,  150,   22,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {173, K::Popup,     kNDItems,                           594,  425,  150,   22,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {174, K::Popup,     kDiffusionItems,                    594,  398,  150,   22,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {175, K::Popup,     kDevelopmentItems,                  594,  356,  150,   22,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {176, K::Popup,     kLabEffectItems,                    594,  329,  150,   22,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {177, K::Popup,     kPaperItems,                        594,  287,  150,   22,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {178, K::Popup,     kColorToneItems,                    594,  260,  150,   22,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {179, K::Popup,     kFrameItems,                        594,  218,  150,   22,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {180, K::Label,     "Film",                               0,    0,    0,   14,    kR,    kR,         0,   1,    0, 0, kHidden,  170},
  {181, K::Label,     "Film Grain",                         0,    0,    0,   14,    kR,    kR,         0,   1,    0, 0, kHidden,  171},
  {182, K::Label,     "B/W Filters",                        0,    0,    0,   14,    kR,    kR,         0,   1,    0, 0, kHidden,  172},
  {183, K::Label,     "ND Filters",                         0,    0,    0,   14,    kR,    kR,         0,   1,    0, 0, kHidden,  173},
  {184, K::Label,     "Diffusion Filters",                  0,    0,    0,   14,    kR,    kR,         0,   1,    0, 0, kHidden,  174},
  {185, K::Label,     "Development",                        0,    0,    0,   14,    kR,    kR,         0,   1,    0, 0, kHidden,  175},
  {186, K::Label,     "Lab Effects",                        0,    0,    0,   14,    kR,    kR,         0,   1,    0, 0, kHidden,  176},
  {187, K::Label,     "Paper Grade",                        0,    0,    0,   14,    kR,    kR,         0,   1,    0, 0, kHidden,  177},
  {188, K::Label,     "Color Tone",                         0,    0,    0,   14,    kR,    kR,         0,   1,    0, 0, kHidden,  178},
  {189, K::Label,     "Frame",                              0,    0,    0,   14,    kR,    kR,         0,   1,    0, 0, kHidden,  179},
  {190, K::Link,      "More...",                          746,  525,   50,   14,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {191, K::Link,      "More...",                          746,  498,   50,   14,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {192, K::Link,      "More...",                          746,  456,   50,   14,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {193, K::Link,      "More...",                          746,  429,   50,   14,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {194, K::Link,      "More...",                          746,  402,   50,   14,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {195, K::Link,      "More...",                          746,  360,   50,   14,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {196, K::Link,      "More...",                          746,  333,   50,   14,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {197, K::Link,      "More...",                          746,  291,   50,   14,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {198, K::Link,      "More...",                          746,  264,   50,   14,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {199, K::Link,      "More...",                          746,  222,   50,   14,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {201, K::Static,    "",                                 511,   10,  100,   14,    kR,    kR,         0,   1,    0, 0, kShown,   -1},
  {202, K::Popup,     kHistoChannelItems,                   3,   14,   88,   22,    kR,    kR,         0,   1,  101, 1, kShown,   -1},
  {203, K::Static,    "Peak: 0  Mean: 0",                   0,   49,  279,   14,    kR,    kR,         0,   1,  101, 1, kShown,   -1},
  {204, K::Popup,     kHistoStyleItems,                   196,   14,   78,   22,    kR,    kR,         0,   1,  101, 1, kShown,   -1},
  {205, K::Static,    "Shadows: 0%   Midtones: 0%   Highlights: 0%",    0,    0,  279,   14,    kR,    kR,         0,   1,  101, 1, kShown,   -1},
  {206, K::CheckBox,  "Show Blown Highlights",              0,   90,  260,   18,    kR,    kR,         0,   1,  101, 2, kShown,   -1},
  {207, K::Swatch,    "",                                   0,   50,   36,   36,    kR,    kR,  0x808080,   1,  101, 2, kShown,   -1},
  {208, K::Static,    "RGB: 0,0,0 X: 0  Y: 0",             39,   50,  245,   14,    kR,    kR,         0,   1,  101, 2, kShown,   -1},
  {209, K::Static,    "HSL: 0,0,0",                        39,   67,  245,   14,    kR,    kR,         0,   1,  101, 2, kShown,   -1},
  {210, K::Static,    "",                                  39,   33,  245,   14,    kR,    kR,         0,   1,  101, 2, kShown,   -1},
  {211, K::Label,     "On Start Up:",                       0,    0,    0,   14,    kR,    kR,         0,   1,  101, 3, kShown,  212},
  {212, K::Popup,     kStartUpItems,                      100,   90,  135,   22,    kR,    kR,         0,   1,  101, 3, kShown,   -1},
  {213, K::Label,     "On Reset:",                          0,    0,    0,   14,    kR,    kR,         0,   1,  101, 3, kShown,  214},
  {214, K::Popup,     kResetItems,                        100,   68,  135,   22,    kR,    kR,         0,   1,  101, 3, kShown,   -1},
  {215, K::IconGrid,  "",                                 501,  369,  299,  256,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {217, K::CheckBox,  "Lock",                             213,   95,   60,   18,    kR,    kR,         0,   1,   93, 0, kHidden,   -1},
  {219, K::CheckBox,  "Multi-CPU Off",                      3,   25,  130,   18,    kR,    kR,         0,   1,  101, 3, kShown,   -1},
  {220, K::Link,      "<-- Photography Mode",             506,  199,  135,   14,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {221, K::Link,      "Expert Mode -->",                  692,  199,  105,   14,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {227, K::Label,     "Language:",                          0,    0,    0,   14,    kR,    kR,         0,   1,  101, 3, kShown,  228},
  {228, K::Popup,     kLanguageItems,                     100,   46,  135,   22,    kR,    kR,         0,   1,  101, 3, kShown,   -1},
  {229, K::CheckBox,  "Preview",                            3,    7,   73,   18,    kR,    kR,         1,   1,    0, 0, kShown,   -1},
  {230, K::ImageCheck, "hand_on.bmp",                      433,  569,   22,   22,    kR,    kR,         0,   1,    0, 0, kShown,   -1},
  {231, K::ImageCheck, "eyedropper_off.bmp",               455,  569,   22,   22,    kR,    kR,         0,   1,    0, 0, kShown,   -1},
  {232, K::ImageCheck, "splitdrag_off.bmp",                477,  569,   22,   22,    kR,    kR,         0,   1,    0, 0, kShown,   -1},
  {241, K::Group,     "Convert",                          507,  490,  285,   75,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {242, K::Group,     "Selective",                        507,  340,  285,  150,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {243, K::Group,     "General",                          507,  212,  285,  110,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {248, K::MenuButton, "buttonmenu_simple2.bmp",           504,  519,   29,   26,    kR,    kR,         0,   1,    0, 0, kHidden,   -1},
  {252, K::Progress,  "",                                 511,    9,  100,   13,    kR,    kR,         0,   1,    0, 0, kShown,   -1},
  {253, K::Preview,   "",                                   3,   35,  496,  530,    kR,    kR,         0,   1,    0, 0, kShown,   -1},
  {254, K::Push,      "Cancel",                           639,    4,   70,   24,    kR,    kR,         0,   1,    0, 0, kShown,   -1},
  {255, K::Push,      "OK",                               715,    4,   70,   24,    kR,    kR,         0,   1,    0, 0, kShown,   -1},
};
// clang-format on

// Sliders whose meaning follows an effect pop-up (or a preset code) accept the union of their
// ranges: the channel mixer's weights and the filter hue, the tints, the mask geometry, the Lab
// amounts.
struct SharedRange {
  // n is a control number and lo..hi an inclusive range in the slider's raw units. lo must not
  // exceed hi, since the pair goes to std::clamp unchanged.
  int n, lo, hi;
};
// valueRange searches these before it looks at the kind, and the first match wins, so a second
// entry for the same number would have no effect. Each entry must cover the slider's own range in
// the table, or values that are legal there would be cut. For slider 14 the table has -90..90 and
// this list -180..180, so clampToControl keeps 120 and turns 200 into 180. A number without a
// table row would never get this far, because valueRange returns first.
inline constexpr SharedRange kSharedRanges[] = {{41, -200, 255}, {51, -127, 255}, {52, -127, 128}, {53, -127, 255},
                                                {11, 0, 255},    {12, -100, 255}, {14, -180, 180}, {36, 0, 255},
                                                {77, 0, 255},    {78, 0, 255}};

// The row of control n; null when the dialog has no such control.
const CtlDef* findCtl(int n);
// Range of the values control n accepts: sliders their range, pop-ups and tabs their items,
// check boxes 0..1, swatches colours; every other kind only its initial value.
void valueRange(int n, int* lo, int* hi);
// Both limits belong to the range. A check box given 7 yields 1, and slider 41 given -300 yields
// -200, its shared lower limit. A number without a control yields 0 whatever v is, so a 0 does not
// prove that the control exists.
int clampToControl(int n, int v);
// The value a control has when the dialog is made (0 for indices without a control).
int initialValue(int n);

// Controls that get no hover-help tracking area.
inline constexpr int kDontAddTrack[] = {85, 203, 202, 204, 205, 206, 207, 208, 209, 212, 211, 214, 213, 228, 227, 219, 47, 130, 38};
// A linear search through the list above, whose order therefore does not matter. The numbers in it
// belong to pages 1 to 3 of tab view 101. A number that is not listed gives false, even if no
// control has it.
bool dontAddTrackingArea(int n);

}  // namespace grisolde

namespace grisolde {

// The zoom pop-up (129): items 0..13 are the factors 1..12, 14 and 16; 15 is Fit (-888).
constexpr int zoomOfItem(int item) { return item == 15 ? -888 : item <= 11 ? item + 1 : item == 12 ? 14 : 16; }
// Takes -888 or a factor from 1 up; 0 would give the index -1. It undoes zoomOfItem for items
// 0..13 and 15: factor 12 gives 11, 14 gives 12 and 16 gives 13. Factors without an item go to a
// neighbour, 13 to the item of 14, and 15 or anything above 16 to the item of 16.
constexpr int itemOfZoom(int z) { return z == -888 ? 15 : z <= 12 ? z - 1 : z <= 14 ? 12 : 13; }
// One step of + (in) or - (out) from factor z (Fit counts as 100%): factors 13 and 15 are
// skipped, the result stays within 1..16.
constexpr int zoomStep(int z, bool in) {
  // From Fit both buttons lead to factor 1, so leaving Fit with - shows 100% first and only the
  // next - reaches factor 2.
  if (z == -888) return 1;
  // The factor divides the size, so zooming in lowers it: from 4 (25%) one step in gives 3 (33%)
  // and one step out gives 5 (20%).
  int f = in ? z - 1 : z + 1;
  // The pop-up has no item for 13 or 15, so the step goes one further in the same direction: 12
  // out becomes 13 and then 14, 16 in becomes 15 and then 14. One correction is enough, because
  // 12, 14 and 16 are all valid.
  if (f == 13 || f == 15) f += in ? -1 : 1;
  // At the ends the step stays where it is: 1 in gives 0 and returns 1, 16 out gives 17 and
  // returns 16.
  return f < 1 ? 1 : f > 16 ? 16 : f;
}

}  // namespace grisolde
