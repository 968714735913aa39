// What mingw-w64's headers lack and the codec needs: the interface a WIC
// client asks a frame for to get pixels in another form, and the shell's
// property keys of pictures.
#ifndef CDRWIC_SDK_GAPS_H
#define CDRWIC_SDK_GAPS_H

#include <propsys.h>
#include <wincodec.h>

#ifndef __IWICBitmapSourceTransform_INTERFACE_DEFINED__
#define __IWICBitmapSourceTransform_INTERFACE_DEFINED__
MIDL_INTERFACE("3b16811b-6a43-4ec9-b713-3d5a0c13b940")
IWICBitmapSourceTransform : public IUnknown {
public:
    virtual HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT width, UINT height,
                                                 WICPixelFormatGUID* format, WICBitmapTransformOptions transform,
                                                 UINT stride, UINT size, BYTE* buffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetClosestSize(UINT* width, UINT* height) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetClosestPixelFormat(WICPixelFormatGUID* format) = 0;
    virtual HRESULT STDMETHODCALLTYPE DoesSupportTransform(WICBitmapTransformOptions transform, BOOL* supported) = 0;
};
__CRT_UUID_DECL(IWICBitmapSourceTransform, 0x3b16811b, 0x6a43, 0x4ec9, 0xb7, 0x13, 0x3d, 0x5a, 0x0c, 0x13, 0xb9, 0x40)
#endif

namespace cdrwic {

// System.Image.*: one format identifier, a property number each.
inline constexpr GUID kImageProperties = {0x6444048f, 0x4c8b, 0x11d1, {0x8b, 0x70, 0x08, 0x00, 0x36, 0xb1, 0x1a, 0x03}};
inline constexpr PROPERTYKEY kImageHorizontalSize = {kImageProperties, 3};        // VT_UI4, pixels
inline constexpr PROPERTYKEY kImageVerticalSize = {kImageProperties, 4};          // VT_UI4, pixels
inline constexpr PROPERTYKEY kImageHorizontalResolution = {kImageProperties, 5};  // VT_R8, dots an inch
inline constexpr PROPERTYKEY kImageVerticalResolution = {kImageProperties, 6};    // VT_R8
inline constexpr PROPERTYKEY kImageBitDepth = {kImageProperties, 7};              // VT_UI4
inline constexpr PROPERTYKEY kImageDimensions = {kImageProperties, 13};           // VT_LPWSTR, "W x H"

}  // namespace cdrwic

#endif
