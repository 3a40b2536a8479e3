/*
 * Renders a multichannel input to two ears by convolution. Each input channel, up to the number of
 * files in the layout's table, is a speaker whose embedded stereo response gives one engine per
 * ear, and all engine outputs are summed into channels 0 and 1. Responses are decoded, resampled
 * to the processing rate with the level corrected, trimmed of trailing zeros, and loaded between
 * two prepares so the engines render from their first sample. prepareToPlay builds the engines and
 * the dry/wet mixer. processBlock works in chunks, blending the wet sum with the dry first two
 * channels according to the bypass flag.
 */
#include "engine/BinauralProcessor.h"

#include "engine/BlockPieces.h"

#include "IR_FILES.h"

#include <cmath>
#include <stdexcept>

namespace brisquel
{

namespace
{
// Pairs an embedded file's data with its size by pasting the size suffix onto the name; it is
// undefined again after the tables.
#define IR(name) IrBinaryMetaData { IR_FILES::name, IR_FILES::name##Size }

// Entry i is the response for input channel i, which feeds engines 2i and 2i + 1. Two entries
// here, so four engines.
const std::vector<IrBinaryMetaData> ir_binary_Stereo {
    IR (Stereo_01_L_wav),
    IR (Stereo_02_R_wav)
};

// Three speakers: input channels 0 to 2 use six engines, and channels from 3 up are silenced.
const std::vector<IrBinaryMetaData> ir_binary_LCR {
    IR (LCR_01_L_wav),
    IR (LCR_02_C_wav),
    IR (LCR_03_R_wav)
};

// Four speakers, eight engines; channels from 4 up are silenced.
const std::vector<IrBinaryMetaData> ir_binary_Quadraphonic {
    IR (Quadraphonic_01_L_wav),
    IR (Quadraphonic_02_R_wav),
    IR (Quadraphonic_03_BL_wav),
    IR (Quadraphonic_04_BR_wav)
};

// Five speakers, ten engines; channels from 5 up are silenced.
const std::vector<IrBinaryMetaData> ir_binary_Quadraphonic_SW {
    IR (Quadraphonic_SW_01_L_wav),
    IR (Quadraphonic_SW_02_R_wav),
    IR (Quadraphonic_SW_03_BL_wav),
    IR (Quadraphonic_SW_04_BR_wav),
    IR (Quadraphonic_SW_05_LFE_wav)
};

// Five speakers, ten engines.
const std::vector<IrBinaryMetaData> ir_binary__5_0ch {
    IR (_5_0ch_01_L_wav),
    IR (_5_0ch_02_R_wav),
    IR (_5_0ch_03_C_wav),
    IR (_5_0ch_04_Ls_wav),
    IR (_5_0ch_05_Rs_wav)
};

// Six speakers, twelve engines; channels from 6 up are silenced.
const std::vector<IrBinaryMetaData> ir_binary__5_1ch {
    IR (_5_1ch_01_L_wav),
    IR (_5_1ch_02_R_wav),
    IR (_5_1ch_03_C_wav),
    IR (_5_1ch_04_LFE_wav),
    IR (_5_1ch_05_Ls_wav),
    IR (_5_1ch_06_Rs_wav)
};

// Six speakers, twelve engines.
const std::vector<IrBinaryMetaData> ir_binary_Hexagonal {
    IR (Hexagonal_01_FL_wav),
    IR (Hexagonal_02_FR_wav),
    IR (Hexagonal_03_SL_wav),
    IR (Hexagonal_04_SR_wav),
    IR (Hexagonal_05_BL_wav),
    IR (Hexagonal_06_BR_wav)
};

// Seven speakers, fourteen engines; channels from 7 up are silenced.
const std::vector<IrBinaryMetaData> ir_binary_Hexagonal_SW {
    IR (Hexagonal_SW_01_FL_wav),
    IR (Hexagonal_SW_02_FR_wav),
    IR (Hexagonal_SW_03_SL_wav),
    IR (Hexagonal_SW_04_SR_wav),
    IR (Hexagonal_SW_05_BL_wav),
    IR (Hexagonal_SW_06_BR_wav),
    IR (Hexagonal_SW_07_LFE_wav)
};

// Seven speakers, fourteen engines.
const std::vector<IrBinaryMetaData> ir_binary__7_0ch {
    IR (_7_0ch_01_L_wav),
    IR (_7_0ch_02_R_wav),
    IR (_7_0ch_03_C_wav),
    IR (_7_0ch_04_Lss_wav),
    IR (_7_0ch_05_Rss_wav),
    IR (_7_0ch_06_Lrs_wav),
    IR (_7_0ch_07_Rrs_wav)
};

// Eight speakers, sixteen engines; channels from 8 up are silenced.
const std::vector<IrBinaryMetaData> ir_binary__7_1ch {
    IR (_7_1ch_01_L_wav),
    IR (_7_1ch_02_R_wav),
    IR (_7_1ch_03_C_wav),
    IR (_7_1ch_04_LFE_wav),
    IR (_7_1ch_05_Lss_wav),
    IR (_7_1ch_06_Rss_wav),
    IR (_7_1ch_07_Lrs_wav),
    IR (_7_1ch_08_Rrs_wav)
};

// Eight speakers, sixteen engines.
const std::vector<IrBinaryMetaData> ir_binary_Octagonal {
    IR (Octagonal_01_L_wav),
    IR (Octagonal_02_R_wav),
    IR (Octagonal_03_C_wav),
    IR (Octagonal_04_BL_wav),
    IR (Octagonal_05_BR_wav),
    IR (Octagonal_06_BC_wav),
    IR (Octagonal_07_SL_wav),
    IR (Octagonal_08_SR_wav)
};

// Nine speakers, eighteen engines; channels from 9 up are silenced.
const std::vector<IrBinaryMetaData> ir_binary_Octagonal_SW {
    IR (Octagonal_SW_01_L_wav),
    IR (Octagonal_SW_02_R_wav),
    IR (Octagonal_SW_03_C_wav),
    IR (Octagonal_SW_04_BL_wav),
    IR (Octagonal_SW_05_BR_wav),
    IR (Octagonal_SW_06_BC_wav),
    IR (Octagonal_SW_07_SL_wav),
    IR (Octagonal_SW_08_SR_wav),
    IR (Octagonal_SW_09_LFE_wav)
};

// Eight speakers, sixteen engines.
const std::vector<IrBinaryMetaData> ir_binary_Cube {
    IR (Cube_01_BtFL_wav),
    IR (Cube_02_BtFR_wav),
    IR (Cube_03_BtBL_wav),
    IR (Cube_04_BtBR_wav),
    IR (Cube_05_TpFL_wav),
    IR (Cube_06_TpFR_wav),
    IR (Cube_07_TpBL_wav),
    IR (Cube_08_TpBR_wav)
};

// Nine speakers, eighteen engines.
const std::vector<IrBinaryMetaData> ir_binary_Cube_SW {
    IR (Cube_SW_01_BtFL_wav),
    IR (Cube_SW_02_BtFR_wav),
    IR (Cube_SW_03_BtBL_wav),
    IR (Cube_SW_04_BtBR_wav),
    IR (Cube_SW_05_TpFL_wav),
    IR (Cube_SW_06_TpFR_wav),
    IR (Cube_SW_07_TpBL_wav),
    IR (Cube_SW_08_TpBR_wav),
    IR (Cube_SW_09_LFE_wav)
};

// Nine speakers, eighteen engines.
const std::vector<IrBinaryMetaData> ir_binary__9_0ch {
    IR (_9_0ch_01_L_wav),
    IR (_9_0ch_02_R_wav),
    IR (_9_0ch_03_C_wav),
    IR (_9_0ch_04_Lss_wav),
    IR (_9_0ch_05_Rss_wav),
    IR (_9_0ch_06_Lrs_wav),
    IR (_9_0ch_07_Rrs_wav),
    IR (_9_0ch_08_Lw_wav),
    IR (_9_0ch_09_Rw_wav)
};

// Ten speakers, twenty engines; channels from 10 up are silenced.
const std::vector<IrBinaryMetaData> ir_binary__9_1ch {
    IR (_9_1ch_01_L_wav),
    IR (_9_1ch_02_R_wav),
    IR (_9_1ch_03_C_wav),
    IR (_9_1ch_04_LFE_wav),
    IR (_9_1ch_05_Lss_wav),
    IR (_9_1ch_06_Rss_wav),
    IR (_9_1ch_07_Lrs_wav),
    IR (_9_1ch_08_Rrs_wav),
    IR (_9_1ch_09_Lw_wav),
    IR (_9_1ch_10_Rw_wav)
};

// Nine speakers, eighteen engines.
const std::vector<IrBinaryMetaData> ir_binary__5_0_4ch__Tp_30___ {
    IR (_5_0_4ch__Tp_30____01_L_wav),
    IR (_5_0_4ch__Tp_30____02_R_wav),
    IR (_5_0_4ch__Tp_30____03_C_wav),
    IR (_5_0_4ch__Tp_30____04_Ls_wav),
    IR (_5_0_4ch__Tp_30____05_Rs_wav),
    IR (_5_0_4ch__Tp_30____06_HL_wav),
    IR (_5_0_4ch__Tp_30____07_HR_wav),
    IR (_5_0_4ch__Tp_30____08_HLs_wav),
    IR (_5_0_4ch__Tp_30____09_HRs_wav)
};

// Ten speakers, twenty engines.
const std::vector<IrBinaryMetaData> ir_binary__5_1_4ch__Tp_30___ {
    IR (_5_1_4ch__Tp_30____01_L_wav),
    IR (_5_1_4ch__Tp_30____02_R_wav),
    IR (_5_1_4ch__Tp_30____03_C_wav),
    IR (_5_1_4ch__Tp_30____04_LFE_wav),
    IR (_5_1_4ch__Tp_30____05_Ls_wav),
    IR (_5_1_4ch__Tp_30____06_Rs_wav),
    IR (_5_1_4ch__Tp_30____07_HL_wav),
    IR (_5_1_4ch__Tp_30____08_HR_wav),
    IR (_5_1_4ch__Tp_30____09_HLs_wav),
    IR (_5_1_4ch__Tp_30____10_HRs_wav)
};

// Nine speakers, eighteen engines.
const std::vector<IrBinaryMetaData> ir_binary__5_0_4ch__Tp_45___ {
    IR (_5_0_4ch__Tp_45____01_L_wav),
    IR (_5_0_4ch__Tp_45____02_R_wav),
    IR (_5_0_4ch__Tp_45____03_C_wav),
    IR (_5_0_4ch__Tp_45____04_Ls_wav),
    IR (_5_0_4ch__Tp_45____05_Rs_wav),
    IR (_5_0_4ch__Tp_45____06_Ltf_wav),
    IR (_5_0_4ch__Tp_45____07_Rtf_wav),
    IR (_5_0_4ch__Tp_45____08_Ltr_wav),
    IR (_5_0_4ch__Tp_45____09_Rtr_wav)
};

// Ten speakers, twenty engines.
const std::vector<IrBinaryMetaData> ir_binary__5_1_4ch__Tp_45___ {
    IR (_5_1_4ch__Tp_45____01_L_wav),
    IR (_5_1_4ch__Tp_45____02_R_wav),
    IR (_5_1_4ch__Tp_45____03_C_wav),
    IR (_5_1_4ch__Tp_45____04_LFE_wav),
    IR (_5_1_4ch__Tp_45____05_Ls_wav),
    IR (_5_1_4ch__Tp_45____06_Rs_wav),
    IR (_5_1_4ch__Tp_45____07_Ltf_wav),
    IR (_5_1_4ch__Tp_45____08_Rtf_wav),
    IR (_5_1_4ch__Tp_45____09_Ltr_wav),
    IR (_5_1_4ch__Tp_45____10_Rtr_wav)
};

// Ten speakers, twenty engines.
const std::vector<IrBinaryMetaData> ir_binary__5_0_4_1ch__Tp_30___90___ {
    IR (_5_0_4_1ch__Tp_30___90____01_L_wav),
    IR (_5_0_4_1ch__Tp_30___90____02_R_wav),
    IR (_5_0_4_1ch__Tp_30___90____03_C_wav),
    IR (_5_0_4_1ch__Tp_30___90____04_Ls_wav),
    IR (_5_0_4_1ch__Tp_30___90____05_Rs_wav),
    IR (_5_0_4_1ch__Tp_30___90____06_HL_wav),
    IR (_5_0_4_1ch__Tp_30___90____07_HR_wav),
    IR (_5_0_4_1ch__Tp_30___90____08_HLs_wav),
    IR (_5_0_4_1ch__Tp_30___90____09_HRs_wav),
    IR (_5_0_4_1ch__Tp_30___90____10_T_wav)
};

// Eleven speakers, twenty-two engines; channels from 11 up are silenced.
const std::vector<IrBinaryMetaData> ir_binary__5_1_4_1ch__Tp_30___90___ {
    IR (_5_1_4_1ch__Tp_30___90____01_L_wav),
    IR (_5_1_4_1ch__Tp_30___90____02_R_wav),
    IR (_5_1_4_1ch__Tp_30___90____03_C_wav),
    IR (_5_1_4_1ch__Tp_30___90____04_LFE_wav),
    IR (_5_1_4_1ch__Tp_30___90____05_Ls_wav),
    IR (_5_1_4_1ch__Tp_30___90____06_Rs_wav),
    IR (_5_1_4_1ch__Tp_30___90____07_HL_wav),
    IR (_5_1_4_1ch__Tp_30___90____08_HR_wav),
    IR (_5_1_4_1ch__Tp_30___90____09_HLs_wav),
    IR (_5_1_4_1ch__Tp_30___90____10_HRs_wav),
    IR (_5_1_4_1ch__Tp_30___90____11_T_wav)
};

// Eleven speakers, twenty-two engines.
const std::vector<IrBinaryMetaData> ir_binary__5_0_5_1ch__Tp_30___90___ {
    IR (_5_0_5_1ch__Tp_30___90____01_L_wav),
    IR (_5_0_5_1ch__Tp_30___90____02_R_wav),
    IR (_5_0_5_1ch__Tp_30___90____03_C_wav),
    IR (_5_0_5_1ch__Tp_30___90____04_Ls_wav),
    IR (_5_0_5_1ch__Tp_30___90____05_Rs_wav),
    IR (_5_0_5_1ch__Tp_30___90____06_HL_wav),
    IR (_5_0_5_1ch__Tp_30___90____07_HR_wav),
    IR (_5_0_5_1ch__Tp_30___90____08_HLs_wav),
    IR (_5_0_5_1ch__Tp_30___90____09_HRs_wav),
    IR (_5_0_5_1ch__Tp_30___90____10_T_wav),
    IR (_5_0_5_1ch__Tp_30___90____11_HC_wav)
};

// Twelve speakers, twenty-four engines; channels from 12 up are silenced.
const std::vector<IrBinaryMetaData> ir_binary__5_1_5_1ch__Tp_30___90___ {
    IR (_5_1_5_1ch__Tp_30___90____01_L_wav),
    IR (_5_1_5_1ch__Tp_30___90____02_R_wav),
    IR (_5_1_5_1ch__Tp_30___90____03_C_wav),
    IR (_5_1_5_1ch__Tp_30___90____04_LFE_wav),
    IR (_5_1_5_1ch__Tp_30___90____05_Ls_wav),
    IR (_5_1_5_1ch__Tp_30___90____06_Rs_wav),
    IR (_5_1_5_1ch__Tp_30___90____07_HL_wav),
    IR (_5_1_5_1ch__Tp_30___90____08_HR_wav),
    IR (_5_1_5_1ch__Tp_30___90____09_HLs_wav),
    IR (_5_1_5_1ch__Tp_30___90____10_HRs_wav),
    IR (_5_1_5_1ch__Tp_30___90____11_T_wav),
    IR (_5_1_5_1ch__Tp_30___90____12_HC_wav)
};

// Nine speakers, eighteen engines.
const std::vector<IrBinaryMetaData> ir_binary__7_0_2ch__Tp_45___ {
    IR (_7_0_2ch__Tp_45____01_L_wav),
    IR (_7_0_2ch__Tp_45____02_R_wav),
    IR (_7_0_2ch__Tp_45____03_C_wav),
    IR (_7_0_2ch__Tp_45____04_Lss_wav),
    IR (_7_0_2ch__Tp_45____05_Rss_wav),
    IR (_7_0_2ch__Tp_45____06_Lrs_wav),
    IR (_7_0_2ch__Tp_45____07_Rrs_wav),
    IR (_7_0_2ch__Tp_45____08_Ltm_wav),
    IR (_7_0_2ch__Tp_45____09_Rtm_wav)
};

// Ten speakers, twenty engines.
const std::vector<IrBinaryMetaData> ir_binary__7_1_2ch__Tp_45___ {
    IR (_7_1_2ch__Tp_45____01_L_wav),
    IR (_7_1_2ch__Tp_45____02_R_wav),
    IR (_7_1_2ch__Tp_45____03_C_wav),
    IR (_7_1_2ch__Tp_45____04_LFE_wav),
    IR (_7_1_2ch__Tp_45____05_Lss_wav),
    IR (_7_1_2ch__Tp_45____06_Rss_wav),
    IR (_7_1_2ch__Tp_45____07_Lrs_wav),
    IR (_7_1_2ch__Tp_45____08_Rrs_wav),
    IR (_7_1_2ch__Tp_45____09_Ltm_wav),
    IR (_7_1_2ch__Tp_45____10_Rtm_wav)
};

// Eleven speakers, twenty-two engines.
const std::vector<IrBinaryMetaData> ir_binary__7_0_4ch__Tp_30___ {
    IR (_7_0_4ch__Tp_30____01_L_wav),
    IR (_7_0_4ch__Tp_30____02_R_wav),
    IR (_7_0_4ch__Tp_30____03_C_wav),
    IR (_7_0_4ch__Tp_30____04_Ls_wav),
    IR (_7_0_4ch__Tp_30____05_Rs_wav),
    IR (_7_0_4ch__Tp_30____06_Lrs_wav),
    IR (_7_0_4ch__Tp_30____07_Rrs_wav),
    IR (_7_0_4ch__Tp_30____08_HL_wav),
    IR (_7_0_4ch__Tp_30____09_HR_wav),
    IR (_7_0_4ch__Tp_30____10_HLs_wav),
    IR (_7_0_4ch__Tp_30____11_HRs_wav)
};

// Twelve speakers, twenty-four engines.
const std::vector<IrBinaryMetaData> ir_binary__7_1_4ch__Tp_30___ {
    IR (_7_1_4ch__Tp_30____01_L_wav),
    IR (_7_1_4ch__Tp_30____02_R_wav),
    IR (_7_1_4ch__Tp_30____03_C_wav),
    IR (_7_1_4ch__Tp_30____04_LFE_wav),
    IR (_7_1_4ch__Tp_30____05_Ls_wav),
    IR (_7_1_4ch__Tp_30____06_Rs_wav),
    IR (_7_1_4ch__Tp_30____07_Lrs_wav),
    IR (_7_1_4ch__Tp_30____08_Rrs_wav),
    IR (_7_1_4ch__Tp_30____09_HL_wav),
    IR (_7_1_4ch__Tp_30____10_HR_wav),
    IR (_7_1_4ch__Tp_30____11_HLs_wav),
    IR (_7_1_4ch__Tp_30____12_HRs_wav)
};

// Eleven speakers, twenty-two engines.
const std::vector<IrBinaryMetaData> ir_binary__7_0_4ch__Tp_45___ {
    IR (_7_0_4ch__Tp_45____01_L_wav),
    IR (_7_0_4ch__Tp_45____02_R_wav),
    IR (_7_0_4ch__Tp_45____03_C_wav),
    IR (_7_0_4ch__Tp_45____04_Lss_wav),
    IR (_7_0_4ch__Tp_45____05_Rss_wav),
    IR (_7_0_4ch__Tp_45____06_Lrs_wav),
    IR (_7_0_4ch__Tp_45____07_Rrs_wav),
    IR (_7_0_4ch__Tp_45____08_Ltf_wav),
    IR (_7_0_4ch__Tp_45____09_Rtf_wav),
    IR (_7_0_4ch__Tp_45____10_Ltr_wav),
    IR (_7_0_4ch__Tp_45____11_Rtr_wav)
};

// Twelve speakers, twenty-four engines.
const std::vector<IrBinaryMetaData> ir_binary__7_1_4ch__Tp_45___ {
    IR (_7_1_4ch__Tp_45____01_L_wav),
    IR (_7_1_4ch__Tp_45____02_R_wav),
    IR (_7_1_4ch__Tp_45____03_C_wav),
    IR (_7_1_4ch__Tp_45____04_LFE_wav),
    IR (_7_1_4ch__Tp_45____05_Lss_wav),
    IR (_7_1_4ch__Tp_45____06_Rss_wav),
    IR (_7_1_4ch__Tp_45____07_Lrs_wav),
    IR (_7_1_4ch__Tp_45____08_Rrs_wav),
    IR (_7_1_4ch__Tp_45____09_Ltf_wav),
    IR (_7_1_4ch__Tp_45____10_Rtf_wav),
    IR (_7_1_4ch__Tp_45____11_Ltr_wav),
    IR (_7_1_4ch__Tp_45____12_Rtr_wav)
};

// Thirteen speakers, twenty-six engines; channels from 13 up are silenced.
const std::vector<IrBinaryMetaData> ir_binary__7_0_5_1ch__Tp_30___90___ {
    IR (_7_0_5_1ch__Tp_30___90____01_L_wav),
    IR (_7_0_5_1ch__Tp_30___90____02_R_wav),
    IR (_7_0_5_1ch__Tp_30___90____03_C_wav),
    IR (_7_0_5_1ch__Tp_30___90____04_Ls_wav),
    IR (_7_0_5_1ch__Tp_30___90____05_Rs_wav),
    IR (_7_0_5_1ch__Tp_30___90____06_Lrs_wav),
    IR (_7_0_5_1ch__Tp_30___90____07_Rrs_wav),
    IR (_7_0_5_1ch__Tp_30___90____08_HL_wav),
    IR (_7_0_5_1ch__Tp_30___90____09_HR_wav),
    IR (_7_0_5_1ch__Tp_30___90____10_HLs_wav),
    IR (_7_0_5_1ch__Tp_30___90____11_HRs_wav),
    IR (_7_0_5_1ch__Tp_30___90____12_T_wav),
    IR (_7_0_5_1ch__Tp_30___90____13_HC_wav)
};

// Fourteen speakers, twenty-eight engines; channels from 14 up are silenced.
const std::vector<IrBinaryMetaData> ir_binary__7_1_5_1ch__Tp_30___90___ {
    IR (_7_1_5_1ch__Tp_30___90____01_L_wav),
    IR (_7_1_5_1ch__Tp_30___90____02_R_wav),
    IR (_7_1_5_1ch__Tp_30___90____03_C_wav),
    IR (_7_1_5_1ch__Tp_30___90____04_LFE_wav),
    IR (_7_1_5_1ch__Tp_30___90____05_Ls_wav),
    IR (_7_1_5_1ch__Tp_30___90____06_Rs_wav),
    IR (_7_1_5_1ch__Tp_30___90____07_Lrs_wav),
    IR (_7_1_5_1ch__Tp_30___90____08_Rrs_wav),
    IR (_7_1_5_1ch__Tp_30___90____09_HL_wav),
    IR (_7_1_5_1ch__Tp_30___90____10_HR_wav),
    IR (_7_1_5_1ch__Tp_30___90____11_HLs_wav),
    IR (_7_1_5_1ch__Tp_30___90____12_HRs_wav),
    IR (_7_1_5_1ch__Tp_30___90____13_T_wav),
    IR (_7_1_5_1ch__Tp_30___90____14_HC_wav)
};

// Thirteen speakers, twenty-six engines.
const std::vector<IrBinaryMetaData> ir_binary__7_0_6ch__Tp_45___ {
    IR (_7_0_6ch__Tp_45____01_L_wav),
    IR (_7_0_6ch__Tp_45____02_R_wav),
    IR (_7_0_6ch__Tp_45____03_C_wav),
    IR (_7_0_6ch__Tp_45____04_Lss_wav),
    IR (_7_0_6ch__Tp_45____05_Rss_wav),
    IR (_7_0_6ch__Tp_45____06_Lrs_wav),
    IR (_7_0_6ch__Tp_45____07_Rrs_wav),
    IR (_7_0_6ch__Tp_45____08_Ltf_wav),
    IR (_7_0_6ch__Tp_45____09_Rtf_wav),
    IR (_7_0_6ch__Tp_45____10_Ltm_wav),
    IR (_7_0_6ch__Tp_45____11_Rtm_wav),
    IR (_7_0_6ch__Tp_45____12_Ltr_wav),
    IR (_7_0_6ch__Tp_45____13_Rtr_wav)
};

// Fourteen speakers, twenty-eight engines.
const std::vector<IrBinaryMetaData> ir_binary__7_1_6ch__Tp_45___ {
    IR (_7_1_6ch__Tp_45____01_L_wav),
    IR (_7_1_6ch__Tp_45____02_R_wav),
    IR (_7_1_6ch__Tp_45____03_C_wav),
    IR (_7_1_6ch__Tp_45____04_LFE_wav),
    IR (_7_1_6ch__Tp_45____05_Lss_wav),
    IR (_7_1_6ch__Tp_45____06_Rss_wav),
    IR (_7_1_6ch__Tp_45____07_Lrs_wav),
    IR (_7_1_6ch__Tp_45____08_Rrs_wav),
    IR (_7_1_6ch__Tp_45____09_Ltf_wav),
    IR (_7_1_6ch__Tp_45____10_Rtf_wav),
    IR (_7_1_6ch__Tp_45____11_Ltm_wav),
    IR (_7_1_6ch__Tp_45____12_Rtm_wav),
    IR (_7_1_6ch__Tp_45____13_Ltr_wav),
    IR (_7_1_6ch__Tp_45____14_Rtr_wav)
};

// Thirteen speakers, twenty-six engines.
const std::vector<IrBinaryMetaData> ir_binary__9_0_4ch__Tp_45___ {
    IR (_9_0_4ch__Tp_45____01_L_wav),
    IR (_9_0_4ch__Tp_45____02_R_wav),
    IR (_9_0_4ch__Tp_45____03_C_wav),
    IR (_9_0_4ch__Tp_45____04_Lss_wav),
    IR (_9_0_4ch__Tp_45____05_Rss_wav),
    IR (_9_0_4ch__Tp_45____06_Lrs_wav),
    IR (_9_0_4ch__Tp_45____07_Rrs_wav),
    IR (_9_0_4ch__Tp_45____08_Lw_wav),
    IR (_9_0_4ch__Tp_45____09_Rw_wav),
    IR (_9_0_4ch__Tp_45____10_Ltf_wav),
    IR (_9_0_4ch__Tp_45____11_Rtf_wav),
    IR (_9_0_4ch__Tp_45____12_Ltr_wav),
    IR (_9_0_4ch__Tp_45____13_Rtr_wav)
};

// Fourteen speakers, twenty-eight engines.
const std::vector<IrBinaryMetaData> ir_binary__9_1_4ch__Tp_45___ {
    IR (_9_1_4ch__Tp_45____01_L_wav),
    IR (_9_1_4ch__Tp_45____02_R_wav),
    IR (_9_1_4ch__Tp_45____03_C_wav),
    IR (_9_1_4ch__Tp_45____04_LFE_wav),
    IR (_9_1_4ch__Tp_45____05_Lss_wav),
    IR (_9_1_4ch__Tp_45____06_Rss_wav),
    IR (_9_1_4ch__Tp_45____07_Lrs_wav),
    IR (_9_1_4ch__Tp_45____08_Rrs_wav),
    IR (_9_1_4ch__Tp_45____09_Lw_wav),
    IR (_9_1_4ch__Tp_45____10_Rw_wav),
    IR (_9_1_4ch__Tp_45____11_Ltf_wav),
    IR (_9_1_4ch__Tp_45____12_Rtf_wav),
    IR (_9_1_4ch__Tp_45____13_Ltr_wav),
    IR (_9_1_4ch__Tp_45____14_Rtr_wav)
};

// Fifteen speakers, thirty engines; channels from 15 up are silenced.
const std::vector<IrBinaryMetaData> ir_binary__9_0_6ch__Tp_45___ {
    IR (_9_0_6ch__Tp_45____01_L_wav),
    IR (_9_0_6ch__Tp_45____02_R_wav),
    IR (_9_0_6ch__Tp_45____03_C_wav),
    IR (_9_0_6ch__Tp_45____04_Lss_wav),
    IR (_9_0_6ch__Tp_45____05_Rss_wav),
    IR (_9_0_6ch__Tp_45____06_Lrs_wav),
    IR (_9_0_6ch__Tp_45____07_Rrs_wav),
    IR (_9_0_6ch__Tp_45____08_Lw_wav),
    IR (_9_0_6ch__Tp_45____09_Rw_wav),
    IR (_9_0_6ch__Tp_45____10_Ltf_wav),
    IR (_9_0_6ch__Tp_45____11_Rtf_wav),
    IR (_9_0_6ch__Tp_45____12_Ltm_wav),
    IR (_9_0_6ch__Tp_45____13_Rtm_wav),
    IR (_9_0_6ch__Tp_45____14_Ltr_wav),
    IR (_9_0_6ch__Tp_45____15_Rtr_wav)
};

// Sixteen speakers, thirty-two engines; channels from 16 up are silenced.
const std::vector<IrBinaryMetaData> ir_binary__9_1_6ch__Tp_45___ {
    IR (_9_1_6ch__Tp_45____01_L_wav),
    IR (_9_1_6ch__Tp_45____02_R_wav),
    IR (_9_1_6ch__Tp_45____03_C_wav),
    IR (_9_1_6ch__Tp_45____04_LFE_wav),
    IR (_9_1_6ch__Tp_45____05_Lss_wav),
    IR (_9_1_6ch__Tp_45____06_Rss_wav),
    IR (_9_1_6ch__Tp_45____07_Lrs_wav),
    IR (_9_1_6ch__Tp_45____08_Rrs_wav),
    IR (_9_1_6ch__Tp_45____09_Lw_wav),
    IR (_9_1_6ch__Tp_45____10_Rw_wav),
    IR (_9_1_6ch__Tp_45____11_Ltf_wav),
    IR (_9_1_6ch__Tp_45____12_Rtf_wav),
    IR (_9_1_6ch__Tp_45____13_Ltm_wav),
    IR (_9_1_6ch__Tp_45____14_Rtm_wav),
    IR (_9_1_6ch__Tp_45____15_Ltr_wav),
    IR (_9_1_6ch__Tp_45____16_Rtr_wav)
};

// Twenty-two speakers, forty-four engines; channels from 22 up are silenced.
const std::vector<IrBinaryMetaData> ir_binary__22_0ch {
    IR (_22_0ch_01_FL_wav),
    IR (_22_0ch_02_FR_wav),
    IR (_22_0ch_03_FC_wav),
    IR (_22_0ch_04_BL_wav),
    IR (_22_0ch_05_BR_wav),
    IR (_22_0ch_06_FLc_wav),
    IR (_22_0ch_07_FRc_wav),
    IR (_22_0ch_08_BC_wav),
    IR (_22_0ch_09_SiL_wav),
    IR (_22_0ch_10_SiR_wav),
    IR (_22_0ch_11_TpFL_wav),
    IR (_22_0ch_12_TpFR_wav),
    IR (_22_0ch_13_TpFC_wav),
    IR (_22_0ch_14_TpC_wav),
    IR (_22_0ch_15_TpBL_wav),
    IR (_22_0ch_16_TpBR_wav),
    IR (_22_0ch_17_TpSiL_wav),
    IR (_22_0ch_18_TpSiR_wav),
    IR (_22_0ch_19_TpBC_wav),
    IR (_22_0ch_20_BtFC_wav),
    IR (_22_0ch_21_BtFL_wav),
    IR (_22_0ch_22_BtFR_wav)
};

// Twenty-four speakers and forty-eight engines, the largest table, so this layout takes the
// longest to prepare.
const std::vector<IrBinaryMetaData> ir_binary__22_2ch {
    IR (_22_2ch_01_FL_wav),
    IR (_22_2ch_02_FR_wav),
    IR (_22_2ch_03_FC_wav),
    IR (_22_2ch_04_LFE1_wav),
    IR (_22_2ch_05_BL_wav),
    IR (_22_2ch_06_BR_wav),
    IR (_22_2ch_07_FLc_wav),
    IR (_22_2ch_08_FRc_wav),
    IR (_22_2ch_09_BC_wav),
    IR (_22_2ch_10_LFE2_wav),
    IR (_22_2ch_11_SiL_wav),
    IR (_22_2ch_12_SiR_wav),
    IR (_22_2ch_13_TpFL_wav),
    IR (_22_2ch_14_TpFR_wav),
    IR (_22_2ch_15_TpFC_wav),
    IR (_22_2ch_16_TpC_wav),
    IR (_22_2ch_17_TpBL_wav),
    IR (_22_2ch_18_TpBR_wav),
    IR (_22_2ch_19_TpSiL_wav),
    IR (_22_2ch_20_TpSiR_wav),
    IR (_22_2ch_21_TpBC_wav),
    IR (_22_2ch_22_BtFC_wav),
    IR (_22_2ch_23_BtFL_wav),
    IR (_22_2ch_24_BtFR_wav)
};

// One speaker: only channel 0 feeds engines. Channel 1 is cleared in processChunk, so the dry
// right channel is silent too.
const std::vector<IrBinaryMetaData> ir_binary_LFE {
    IR (LFE_01_LFE_wav)
};

// Two speakers, four engines; channels from 2 up are silenced.
const std::vector<IrBinaryMetaData> ir_binary_LFE2ch {
    IR (LFE2ch_01_LFE1_wav),
    IR (LFE2ch_02_LFE2_wav)
};

#undef IR

// Frames read from each response file before resampling, whatever the file's own length.
constexpr int irFrames = 32768;

// Indexed by the numeric value of a SpeakerLayoutID, so a table's position here decides which
// layout gets it. There are 42 tables, so GetIRBinaryListOf rejects indices from 42 up.
const std::vector<IrBinaryMetaData>* const irBinaryLists[] {
        &ir_binary_Stereo,
        &ir_binary_LCR,
        &ir_binary_Quadraphonic,
        &ir_binary_Quadraphonic_SW,
        &ir_binary__5_0ch,
        &ir_binary__5_1ch,
        &ir_binary_Hexagonal,
        &ir_binary_Hexagonal_SW,
        &ir_binary__7_0ch,
        &ir_binary__7_1ch,
        &ir_binary_Octagonal,
        &ir_binary_Octagonal_SW,
        &ir_binary_Cube,
        &ir_binary_Cube_SW,
        &ir_binary__9_0ch,
        &ir_binary__9_1ch,
        &ir_binary__5_0_4ch__Tp_30___,
        &ir_binary__5_1_4ch__Tp_30___,
        &ir_binary__5_0_4ch__Tp_45___,
        &ir_binary__5_1_4ch__Tp_45___,
        &ir_binary__5_0_4_1ch__Tp_30___90___,
        &ir_binary__5_1_4_1ch__Tp_30___90___,
        &ir_binary__5_0_5_1ch__Tp_30___90___,
        &ir_binary__5_1_5_1ch__Tp_30___90___,
        &ir_binary__7_0_2ch__Tp_45___,
        &ir_binary__7_1_2ch__Tp_45___,
        &ir_binary__7_0_4ch__Tp_30___,
        &ir_binary__7_1_4ch__Tp_30___,
        &ir_binary__7_0_4ch__Tp_45___,
        &ir_binary__7_1_4ch__Tp_45___,
        &ir_binary__7_0_5_1ch__Tp_30___90___,
        &ir_binary__7_1_5_1ch__Tp_30___90___,
        &ir_binary__7_0_6ch__Tp_45___,
        &ir_binary__7_1_6ch__Tp_45___,
        &ir_binary__9_0_4ch__Tp_45___,
        &ir_binary__9_1_4ch__Tp_45___,
        &ir_binary__9_0_6ch__Tp_45___,
        &ir_binary__9_1_6ch__Tp_45___,
        &ir_binary__22_0ch,
        &ir_binary__22_2ch,
        &ir_binary_LFE,
        &ir_binary_LFE2ch
};

/** The response as the engines hold it: resampled as the framework's engine would, without
    the run of exact zeros that ends it. The resampler's filter snaps values below 1e-8 to
    zero, so the responses end in a long run of exact zeros (about 70 % of them at 48 kHz).
    Convolving with exact zeros adds exact zeros, so the rendering is unchanged while the
    engines skip the partitions that would only multiply zeros.
*/
juce::AudioBuffer<float> responseAtProcessingRate (const juce::AudioBuffer<float>& response, double sourceRate, double targetRate)
{
    // Resampled first and trimmed after, so the zeros cut are the ones the resampling produced.
    auto result = resampleLikeTheConvolutionEngine (response, sourceRate, targetRate);

    auto length = result.getNumSamples();
    const auto isSilentAt = [&result] (int frame)
    {
        for (int channel = 0; channel < result.getNumChannels(); ++channel)
            if (result.getSample (channel, frame) != 0.0f)
                return false;
        return true;
    };
    // A frame counts as silent only if every channel is exactly zero. Trimming stops at one frame,
    // so an entirely silent response keeps a single frame.
    while (length > 1 && isSilentAt (length - 1))
        --length;
    // Keeps the existing content, so shrinking keeps every sample before the cut.
    result.setSize (result.getNumChannels(), length, true);
    return result;
}

/** A zero-latency engine, loading on the given queue's thread, or on a thread of its own
    without one. Nothing is prepared yet.
*/
std::unique_ptr<juce::dsp::Convolution> createConvolver (juce::dsp::ConvolutionMessageQueue* queue)
{
    // With a queue, every engine created for it shares that queue's loader thread.
    return queue != nullptr ? std::make_unique<juce::dsp::Convolution> (juce::dsp::Convolution::Latency { 0 }, *queue)
                            : std::make_unique<juce::dsp::Convolution>();
}

/** Prepares an engine for `maximumBlockSize`. Preparing first runs whatever its loader queue
    holds on the calling thread and then installs the newest engine at once, without the
    framework's cross-fade from the previous one.
*/
void prepareConvolver (juce::dsp::Convolution& convolver, double sampleRate, int maximumBlockSize)
{
    convolver.prepare ({ sampleRate, (juce::uint32) maximumBlockSize, 2 });
    // Clears the processing state, so each prepare starts a fresh stream.
    convolver.reset();
}

/** Hands one ear's response to an engine, which finishes loading it in the background. */
void loadResponse (juce::dsp::Convolution& convolver, juce::AudioFormatReader& reader, bool leftEar, double sampleRate)
{
    juce::AudioBuffer<float> response (1, irFrames);
    // Reads one channel of the file into a one-channel buffer: the left channel for the left-ear
    // engine, the right for the right-ear one.
    reader.read (&response, 0, irFrames, 0, leftEar, ! leftEar);

    // Already at the processing rate, so the engine neither resamples nor corrects the level.
    convolver.loadImpulseResponse (responseAtProcessingRate (response, reader.sampleRate, sampleRate),
                                   sampleRate,
                                   juce::dsp::Convolution::Stereo::no,
                                   juce::dsp::Convolution::Trim::no,
                                   juce::dsp::Convolution::Normalise::no);
}

std::unique_ptr<juce::AudioFormatReader> createReader (juce::AudioFormatManager& formatManager, IrBinaryMetaData binary)
{
    // true makes the stream keep its own copy of the embedded bytes.
    auto stream = std::make_unique<juce::MemoryInputStream> (binary.data, (size_t) binary.size, true);
    // The manager picks a decoder from the registered formats; a null result means none could read
    // the data and is reported by the exception below.
    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (std::move (stream)));
    if (reader == nullptr)
        throw std::runtime_error ("Impulse response cannot be decoded.");
    return reader;
}

/** Gives engines 2i and 2i + 1 the left- and right-ear responses of reader i, so that each
    renders its response from the very first sample it processes. A response handed over
    after the engine was prepared would only be installed on the audio thread, after the
    engine had passed its input through unrendered, and then faded in over 50 ms; a response
    handed over before `prepare` is built by the prepare itself.
    The engines are first prepared without a response (cheap) so that the loads are built for
    the processing rate, whether the loader thread or the second prepare runs them.
*/
void loadResponses (std::vector<std::unique_ptr<juce::dsp::Convolution>>& convolvers,
                    const std::vector<std::unique_ptr<juce::AudioFormatReader>>& readers,
                    double sampleRate,
                    int maximumBlockSize)
{
    // Two engines per reader, in reader order.
    jassert (convolvers.size() == 2 * readers.size());

    // The first prepare has no response yet. It only sets the rate and block size that the loads
    // below are built for.
    for (auto& convolver : convolvers)
        prepareConvolver (*convolver, sampleRate, maximumBlockSize);

    // Engine 2i gets the left channel of file i and engine 2i + 1 its right. convolveSpeaker
    // relies on this pairing, with ear 0 as left.
    for (size_t file = 0; file < readers.size(); ++file)
    {
        loadResponse (*convolvers[2 * file], *readers[file], true, sampleRate);
        loadResponse (*convolvers[2 * file + 1], *readers[file], false, sampleRate);
    }

    // The second prepare builds each handed-over response now, before any audio is processed.
    for (auto& convolver : convolvers)
        prepareConvolver (*convolver, sampleRate, maximumBlockSize);
}

/** Non-finite samples would stay in the engines' history and poison every later block. */
void replaceNonFiniteSamples (float* samples, int numSamples)
{
    // NaN and infinities become 0; finite samples are left unchanged.
    for (int i = 0; i < numSamples; ++i)
        if (! std::isfinite (samples[i]))
            samples[i] = 0.0f;
}
} // namespace

// Copies when the rates match. Otherwise it resamples to round(samples × target / source) frames,
// at least 1, and then scales by source / target. Example: 32768 frames from 44.1 kHz to 48 kHz
// give a factor of 0.91875, 35666 frames and a gain of 0.91875.
juce::AudioBuffer<float> resampleLikeTheConvolutionEngine (const juce::AudioBuffer<float>& response,
                                                           double sourceRate,
                                                           double targetRate)
{
    juce::AudioBuffer<float> result;

    if (sourceRate == targetRate)
    {
        result.makeCopyOf (response);
    }
    else
    {
        const auto factorReading = sourceRate / targetRate;
        // A non-const copy for the source to read from, which leaves response untouched.
        juce::AudioBuffer<float> original (response);
        juce::MemoryAudioSource memorySource (original, false);
        juce::ResamplingAudioSource resamplingSource (&memorySource, false, response.getNumChannels());

        const auto finalSize = juce::roundToInt (juce::jmax (1.0, response.getNumSamples() / factorReading));
        resamplingSource.setResamplingRatio (factorReading);
        // Prepared for the whole result, so the single call below produces every frame.
        resamplingSource.prepareToPlay (finalSize, sourceRate);

        result.setSize (response.getNumChannels(), finalSize);
        resamplingSource.getNextAudioBlock ({ &result, 0, result.getNumSamples() });
    }

    // Unnormalised responses keep their level per second of sound.
    result.applyGain ((float) (sourceRate / targetRate));
    return result;
}

const std::vector<IrBinaryMetaData>& GetIRBinaryListOf (SpeakerLayoutID layoutId)
{
    // Cast to unsigned, so a negative layout value becomes a huge index and is rejected as well.
    const auto index = (unsigned int) layoutId;
    if (index >= std::size (irBinaryLists))
        throw std::runtime_error ("Invalid SpeakerLayoutID is specified.");
    return *irBinaryLists[index];
}

// Appends the two engines of one response file to the end of convolvers. A file that cannot be
// decoded throws before convolvers changes.
void LoadIR (juce::AudioFormatManager& formatManager,
             IrBinaryMetaData binary,
             double sampleRate,
             int maximumBlockSize,
             std::vector<std::unique_ptr<juce::dsp::Convolution>>& convolvers,
             juce::dsp::ConvolutionMessageQueue* loaderQueue)
{
    std::vector<std::unique_ptr<juce::AudioFormatReader>> reader;
    reader.push_back (createReader (formatManager, binary));

    std::vector<std::unique_ptr<juce::dsp::Convolution>> pair;
    pair.push_back (createConvolver (loaderQueue));
    pair.push_back (createConvolver (loaderQueue));
    loadResponses (pair, reader, sampleRate, maximumBlockSize);

    for (auto& convolver : pair)
        convolvers.push_back (std::move (convolver));
}

// Builds every engine of a layout, two per file in table order. The readers and the format manager
// only live until the responses have been handed over.
std::vector<std::unique_ptr<juce::dsp::Convolution>> createConvolvers (SpeakerLayoutID layoutId,
                                                                      double sampleRate,
                                                                      int maximumBlockSize,
                                                                      juce::dsp::ConvolutionMessageQueue* loaderQueue)
{
    juce::AudioFormatManager formatManager;
    formatManager.registerBasicFormats();
    const auto& files = GetIRBinaryListOf (layoutId);

    std::vector<std::unique_ptr<juce::AudioFormatReader>> readers;
    std::vector<std::unique_ptr<juce::dsp::Convolution>> result;
    for (const auto& file : files)
    {
        readers.push_back (createReader (formatManager, file));
        result.push_back (createConvolver (loaderQueue));
        result.push_back (createConvolver (loaderQueue));
    }

    loadResponses (result, readers, sampleRate, maximumBlockSize);
    return result;
}

//==============================================================================
BinauralProcessor::BinauralProcessor (SpeakerLayoutID layoutId)
    : speakerLayoutId (layoutId)
{
}

BinauralProcessor::~BinauralProcessor() = default;

// The host's block size is not used: the buffers, engines and mixer are all sized for chunkSize,
// because processBlock never passes them more than that.
void BinauralProcessor::prepareToPlay (double sampleRate, int)
{
    stereoBuffer.setSize (2, chunkSize);
    monoBuffer.setSize (1, chunkSize);

    // Created once and kept across later prepares.
    if (loaderQueue == nullptr)
        loaderQueue = std::make_unique<juce::dsp::ConvolutionMessageQueue>();

    // The new engines are fully loaded before they replace the old ones, which are destroyed on
    // assignment.
    auto newConvolvers = createConvolvers (speakerLayoutId, sampleRate, chunkSize, loaderQueue.get());
    convolvers = std::move (newConvolvers);

    // Set after the new engines are in place, so the dry path is delayed by the latency they
    // report.
    dryWetMixer.setWetLatency ((float) getLatencySamples());
    dryWetMixer.setMixingRule (juce::dsp::DryWetMixingRule::balanced);
    // Two channels of chunkSize samples, matching the stereo chunks mixed in processChunk.
    dryWetMixer.prepare ({ sampleRate, (juce::uint32) chunkSize, 2 });
}

void BinauralProcessor::releaseResources()
{
    // Drops every engine. Until the next prepare, processChunk finds no speakers, clears every
    // input channel, and so outputs silence.
    reset();
}

void BinauralProcessor::reset()
{
    convolvers.clear();
}

void BinauralProcessor::setBypassed (bool shouldBeBypassed)
{
    // Atomic, so any thread may set it; processBlock reads it once per block.
    bypassed.store (shouldBeBypassed);
}

bool BinauralProcessor::isBypassed() const
{
    return bypassed.load();
}

int BinauralProcessor::getLatencySamples() const
{
    // 0 with no engines; otherwise the first engine's latency stands for all of them.
    return convolvers.empty() ? 0 : convolvers.front()->getLatency();
}

void BinauralProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Read once, so every chunk of this block follows the same bypass state.
    const auto bypassedNow = bypassed.load();
    juce::ScopedNoDenormals noDenormals;

    // Nothing before the first prepare.
    if (stereoBuffer.getNumSamples() == 0)
        return;

    // Works in chunks of at most chunkSize, the size every internal buffer was prepared for; the
    // last chunk takes whatever is left.
    const auto numSamples = activeLength (activeSamples, buffer);
    for (int start = 0; start < numSamples; start += chunkSize)
        processChunk (buffer, start, juce::jmin (chunkSize, numSamples - start), bypassedNow);
}

void BinauralProcessor::processChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, bool bypassedNow)
{
    // Raw channel pointers throughout: the convolution engines and the mixer write through
    // audio blocks, which the buffers' "is clear" bookkeeping would not see.
    const auto numSpeakers = (int) convolvers.size() / 2;
    // Also bounded by the buffer, in case it carries fewer channels than the processor declares.
    const auto numInputs = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels());
    // Only channels 0 and 1 carry the result; a one-channel buffer gets the left ear only.
    const auto numOutputs = juce::jmin (buffer.getNumChannels(), 2);
    float* const stereo[] { stereoBuffer.getWritePointer (0), stereoBuffer.getWritePointer (1) };

    // Channels that feed no speaker are silenced, in the dry signal as well.
    for (int channel = numSpeakers; channel < numInputs; ++channel)
        juce::FloatVectorOperations::clear (buffer.getWritePointer (channel, startSample), numSamples);

    for (int channel = 0; channel < juce::jmin (numInputs, numSpeakers); ++channel)
        replaceNonFiniteSamples (buffer.getWritePointer (channel, startSample), numSamples);

    // The dry signal is the first two channels after clearing and sanitising; a missing second
    // channel becomes dry silence.
    for (int channel = 0; channel < 2; ++channel)
    {
        if (channel < numOutputs)
            juce::FloatVectorOperations::copy (stereo[channel], buffer.getReadPointer (channel, startSample), numSamples);
        else
            juce::FloatVectorOperations::clear (stereo[channel], numSamples);
    }

    const auto stereoBlock = juce::dsp::AudioBlock<float> (stereo, 2, (size_t) numSamples);
    // The mixer keeps this dry copy, delayed by the latency set in prepareToPlay, for
    // mixWetSamples below.
    dryWetMixer.pushDrySamples (stereoBlock);

    // stereo is reused for the wet sum, so it must start from silence before the speakers are
    // added.
    for (auto* channel : stereo)
        juce::FloatVectorOperations::clear (channel, numSamples);

    for (int speaker = 0; speaker < juce::jmin (numInputs, numSpeakers); ++speaker)
        convolveSpeaker (buffer, speaker, startSample, numSamples);

    // Stepped from the previous chunk's value; the new value is stored only after mixing.
    const auto proportion = nextWetMixProportion (numSamples, bypassedNow);
    dryWetMixer.setWetMixProportion ((float) proportion);
    dryWetMixer.mixWetSamples (stereoBlock);

    // Channels from 2 up are not written here. With a six-file table and eight channels, channels
    // 2 to 5 keep their sanitised input and channels 6 and 7 stay cleared.
    for (int channel = 0; channel < numOutputs; ++channel)
        juce::FloatVectorOperations::copy (buffer.getWritePointer (channel, startSample), stereo[channel], numSamples);

    // Kept for the next chunk, which steps from here.
    wetMixProportion = proportion;
}

void BinauralProcessor::convolveSpeaker (const juce::AudioBuffer<float>& buffer, int speaker, int startSample, int numSamples)
{
    // Speaker i reads input channel i directly.
    const float* const input[] { buffer.getReadPointer (speaker, startSample) };
    float* const mono[] { monoBuffer.getWritePointer (0) };
    const auto inputBlock = juce::dsp::AudioBlock<const float> (input, 1, (size_t) numSamples);
    auto monoBlock = juce::dsp::AudioBlock<float> (mono, 1, (size_t) numSamples);

    for (int ear = 0; ear < 2; ++ear)
    {
        // Each ear's engine writes into a cleared mono buffer, which is then added to that ear's
        // sum so the speakers accumulate.
        juce::FloatVectorOperations::clear (mono[0], numSamples);
        // Engine 2i + ear: the left-ear response for ear 0 and the right-ear one for ear 1, as
        // loadResponses paired them.
        convolvers[(size_t) (2 * speaker + ear)]->process (juce::dsp::ProcessContextNonReplacing<float> (inputBlock, monoBlock));
        juce::FloatVectorOperations::add (stereoBuffer.getWritePointer (ear), mono[0], numSamples);
    }
}

double BinauralProcessor::nextWetMixProportion (int numSamples, bool bypassedNow) const
{
    // Any block of one sample or more moves the proportion all the way; the audible
    // cross-fade is the mixer's own gain smoothing.
    const auto step = numSamples * getSampleRate() * 0.03;
    const auto proportion = bypassedNow ? wetMixProportion - step : wetMixProportion + step;
    // Clamped to the range from 0 to 1 that the mixer takes.
    return proportion < 0.0 ? 0.0 : juce::jmin (proportion, 1.0);
}

} // namespace brisquel
