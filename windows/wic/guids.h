// The codec's identities: the decoder's class, its container format, and
// the thumbnail provider's class. They are fixed: the registry keys, the
// installer and programs that ask for the format by GUID all name them.
#ifndef CDRWIC_GUIDS_H
#define CDRWIC_GUIDS_H

#include <windows.h>

namespace cdrwic {

// {766B24B1-1533-47E0-845B-9209114B7E4F}
inline constexpr GUID kDecoderClsid = {0x766b24b1, 0x1533, 0x47e0, {0x84, 0x5b, 0x92, 0x09, 0x11, 0x4b, 0x7e, 0x4f}};
// {4503FB84-2DD9-4307-A7D1-8E16236987FA}
inline constexpr GUID kContainerFormat = {0x4503fb84, 0x2dd9, 0x4307, {0xa7, 0xd1, 0x8e, 0x16, 0x23, 0x69, 0x87, 0xfa}};
// {84DE6EF1-D97A-49DD-9975-8EBB2895965B}
inline constexpr GUID kThumbnailClsid = {0x84de6ef1, 0xd97a, 0x49dd, {0x99, 0x75, 0x8e, 0xbb, 0x28, 0x95, 0x96, 0x5b}};
// {E648D3E7-9AAF-42CA-9C54-4B0D962492AB}: the vendor the decoder's info names.
inline constexpr GUID kVendor = {0xe648d3e7, 0x9aaf, 0x42ca, {0x9c, 0x54, 0x4b, 0x0d, 0x96, 0x24, 0x92, 0xab}};

}  // namespace cdrwic

#endif
