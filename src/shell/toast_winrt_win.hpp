/*
 * Lets C++ call the Windows toast objects through hand-laid vtables, where a method's position,
 * not its name, decides what runs. The types chain together: XML text enters a document through
 * IXmlDocumentIO, the factory turns that document into an IToastNotification, handlers and an
 * expiry are attached to it, and a notifier obtained from the manager shows it. Events come back
 * through ITypedEventHandler, with details read from the event-args interfaces. Nothing ties an
 * IID constant to its struct, so each interface request must pass the constant that matches the
 * pointer type it fills.
 */
#pragma once

// The few WinRT toast and XML interfaces the toast sender calls, declared from
// their documented ABI (mingw-w64 ships no declarations for them). Slots the
// program never calls keep their place in the vtable with placeholder types.

#include <windows.h>

#include <eventtoken.h>
#include <hstring.h>
#include <inspectable.h>

#include <cstdint>

namespace zorvek::winrt_abi {

// {50AC103F-D235-4598-BBEF-98FE4D1A3AD4}
inline constexpr GUID IID_IToastNotificationManagerStatics = {
    0x50ac103f, 0xd235, 0x4598, {0xbb, 0xef, 0x98, 0xfe, 0x4d, 0x1a, 0x3a, 0xd4}};
// {75927B93-03F3-41EC-91D3-6E5BAC1B38E7}
inline constexpr GUID IID_IToastNotifier = {0x75927b93, 0x03f3, 0x41ec, {0x91, 0xd3, 0x6e, 0x5b, 0xac, 0x1b, 0x38, 0xe7}};
// {04124B20-82C6-4229-B109-FD9ED4662B53}
inline constexpr GUID IID_IToastNotificationFactory = {
    0x04124b20, 0x82c6, 0x4229, {0xb1, 0x09, 0xfd, 0x9e, 0xd4, 0x66, 0x2b, 0x53}};
// {997E2675-059E-4E60-8B06-1760917C8B80}
inline constexpr GUID IID_IToastNotification = {
    0x997e2675, 0x059e, 0x4e60, {0x8b, 0x06, 0x17, 0x60, 0x91, 0x7c, 0x8b, 0x80}};
// {9DFB9FD1-143A-490E-90BF-B9FBA7132DE7}
inline constexpr GUID IID_IToastNotification2 = {
    0x9dfb9fd1, 0x143a, 0x490e, {0x90, 0xbf, 0xb9, 0xfb, 0xa7, 0x13, 0x2d, 0xe7}};
// {E3BF92F3-C197-436F-8265-0625824F8DAC}
inline constexpr GUID IID_IToastActivatedEventArgs = {
    0xe3bf92f3, 0xc197, 0x436f, {0x82, 0x65, 0x06, 0x25, 0x82, 0x4f, 0x8d, 0xac}};
// {3F89D935-D9CB-4538-A0F0-FFE7659938F8}
inline constexpr GUID IID_IToastDismissedEventArgs = {
    0x3f89d935, 0xd9cb, 0x4538, {0xa0, 0xf0, 0xff, 0xe7, 0x65, 0x99, 0x38, 0xf8}};
// {35176862-CFD4-44F8-AD64-F500FD896C3B}
inline constexpr GUID IID_IToastFailedEventArgs = {
    0x35176862, 0xcfd4, 0x44f8, {0xad, 0x64, 0xf5, 0x00, 0xfd, 0x89, 0x6c, 0x3b}};
// {F7F3A506-1E87-42D6-BCFB-B8C809FA5494}
inline constexpr GUID IID_IXmlDocument = {0xf7f3a506, 0x1e87, 0x42d6, {0xbc, 0xfb, 0xb8, 0xc8, 0x09, 0xfa, 0x54, 0x94}};
// {6CD0E74E-EE65-4489-9EBF-CA43E87BA637}
inline constexpr GUID IID_IXmlDocumentIO = {0x6cd0e74e, 0xee65, 0x4489, {0x9e, 0xbf, 0xca, 0x43, 0xe8, 0x7b, 0xa6, 0x37}};
// {629BDBC8-D932-4FF4-96B9-8D96C5C1E858}
inline constexpr GUID IID_IPropertyValueStatics = {
    0x629bdbc8, 0xd932, 0x4ff4, {0x96, 0xb9, 0x8d, 0x96, 0xc5, 0xc1, 0xe8, 0x58}};
// IReference<DateTime>: {5541D8A7-497C-5AA4-86FC-7713ADBF2A2C}
inline constexpr GUID IID_IReferenceDateTime = {
    0x5541d8a7, 0x497c, 0x5aa4, {0x86, 0xfc, 0x77, 0x13, 0xad, 0xbf, 0x2a, 0x2c}};
// TypedEventHandler<ToastNotification, Object>: {AB54DE2D-97D9-5528-B6AD-105AFE156530}
inline constexpr GUID IID_ActivatedHandler = {
    0xab54de2d, 0x97d9, 0x5528, {0xb6, 0xad, 0x10, 0x5a, 0xfe, 0x15, 0x65, 0x30}};
// TypedEventHandler<ToastNotification, ToastDismissedEventArgs>: {61C2402F-0ED0-5A18-AB69-59F4AA99A368}
inline constexpr GUID IID_DismissedHandler = {
    0x61c2402f, 0x0ed0, 0x5a18, {0xab, 0x69, 0x59, 0xf4, 0xaa, 0x99, 0xa3, 0x68}};
// TypedEventHandler<ToastNotification, ToastFailedEventArgs>: {95E3E803-C969-5E3A-9753-EA2AD22A9A33}
inline constexpr GUID IID_FailedHandler = {0x95e3e803, 0xc969, 0x5e3a, {0x97, 0x53, 0xea, 0x2a, 0xd2, 0x2a, 0x9a, 0x33}};

// Crosses the ABI by value as a single 64-bit integer, so adding a field would break
// CreateDateTime and get_Value. One second is 10,000,000 ticks; an expiry one hour ahead is the
// current time plus 36,000,000,000.
struct DateTime {
    std::int64_t UniversalTime;  // 100-ns ticks since 1601-01-01 UTC
};

// Declares no methods of its own, so through this type a document can only be passed along,
// queried or released. Loading text needs the IXmlDocumentIO interface of the same object, reached
// with QueryInterface.
struct IXmlDocument : IInspectable {};

// IInspectable brings six slots (three of them from IUnknown), so LoadXml sits in slot 6, counting
// from zero. A virtual destructor here or in any sibling interface would add slots and shift the
// calls; objects are freed through Release instead.
struct IXmlDocumentIO : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE LoadXml(HSTRING xml) = 0;
    virtual HRESULT STDMETHODCALLTYPE LoadXmlWithSettings(HSTRING xml, IInspectable* settings) = 0;
    virtual HRESULT STDMETHODCALLTYPE SaveToFileAsync(IInspectable* file, IInspectable** operation) = 0;
};

// The boxed form of DateTime that put_ExpirationTime takes. CreateDateTime hands back a plain
// IInspectable, which has to be queried for IID_IReferenceDateTime first; a bare cast could call
// through the wrong vtable.
struct IReferenceDateTime : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Value(DateTime* value) = 0;
};

// A TypedEventHandler delegate: IUnknown plus Invoke(sender, args).
struct ITypedEventHandler : IUnknown {
    // Follows IUnknown directly and so sits in slot 3; deriving from IInspectable would move it to
    // slot 6 and Windows would call the wrong function. One signature serves all three events
    // because their args are all IInspectable, but an implementation's QueryInterface must answer
    // to the IID of the event it is registered for.
    virtual HRESULT STDMETHODCALLTYPE Invoke(IInspectable* sender, IInspectable* args) = 0;
};

// Dismissed comes before Activated, and Activated before Failed; swapping the pairs would still
// compile but attach handlers to the wrong event. Each add_ call writes a token, the only key the
// matching remove_ call accepts.
struct IToastNotification : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Content(IXmlDocument** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ExpirationTime(IReferenceDateTime* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ExpirationTime(IReferenceDateTime** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_Dismissed(ITypedEventHandler* handler, EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_Dismissed(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_Activated(ITypedEventHandler* handler, EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_Activated(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_Failed(ITypedEventHandler* handler, EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_Failed(EventRegistrationToken token) = 0;
};

// A separate interface on the same notification object, not an extension of IToastNotification:
// its slot 6 is put_Tag, where the other has get_Content. It must be reached with QueryInterface.
struct IToastNotification2 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE put_Tag(HSTRING value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Tag(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Group(HSTRING value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Group(HSTRING* value) = 0;
    // Lowercase boolean is the one-byte WinRT type. The four-byte BOOL would make
    // get_SuppressPopup's caller offer a variable of the wrong size.
    virtual HRESULT STDMETHODCALLTYPE put_SuppressPopup(boolean value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SuppressPopup(boolean* value) = 0;
};

// Takes the document as IXmlDocument, so a caller holding only the IXmlDocumentIO pointer used for
// loading must query for the other interface before calling.
struct IToastNotificationFactory : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotification(IXmlDocument* content, IToastNotification** value) = 0;
};

struct IToastNotifier : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE Show(IToastNotification* notification) = 0;
    virtual HRESULT STDMETHODCALLTYPE Hide(IToastNotification* notification) = 0;
    // WinRT enums are 32-bit integers at the ABI, hence the int32_t here, in GetTemplateContent
    // and in get_Reason.
    virtual HRESULT STDMETHODCALLTYPE get_Setting(std::int32_t* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddToSchedule(IInspectable* scheduled) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveFromSchedule(IInspectable* scheduled) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetScheduledToastNotifications(IInspectable** value) = 0;
};

struct IToastNotificationManagerStatics : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotifier(IToastNotifier** value) = 0;
    // Takes the AppUserModelID explicitly, which a desktop program without package identity needs;
    // the overload above has no way to receive one.
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotifierWithId(HSTRING app_id, IToastNotifier** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTemplateContent(std::int32_t type, IXmlDocument** value) = 0;
};

struct IToastActivatedEventArgs : IInspectable {
    // The returned HSTRING belongs to the caller, who must release it with WindowsDeleteString.
    // The activated event declares its args as a plain Object, so this interface has to be queried
    // for and the query may fail.
    virtual HRESULT STDMETHODCALLTYPE get_Arguments(HSTRING* value) = 0;
};

struct IToastDismissedEventArgs : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Reason(std::int32_t* value) = 0;
};

struct IToastFailedEventArgs : IInspectable {
    // Two results are in play: the return value says whether the getter worked, and only then does
    // the value written say why the toast failed.
    virtual HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* value) = 0;
};

// Only CreateDateTime is called; the slots before it hold the other factories.
struct IPropertyValueStatics : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE CreateEmpty(IInspectable**) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateUInt8(BYTE, IInspectable**) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateInt16(INT16, IInspectable**) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateUInt16(UINT16, IInspectable**) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateInt32(INT32, IInspectable**) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateUInt32(UINT32, IInspectable**) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateInt64(INT64, IInspectable**) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateUInt64(UINT64, IInspectable**) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateSingle(FLOAT, IInspectable**) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateDouble(DOUBLE, IInspectable**) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateChar16(WCHAR, IInspectable**) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateBoolean(boolean, IInspectable**) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateString(HSTRING, IInspectable**) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateInspectable(IInspectable*, IInspectable**) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateGuid(GUID, IInspectable**) = 0;
    // Fifteen factories stand before this one, so with the six inherited slots it occupies slot
    // 21. Removing or reordering any of them would send this call to another function.
    virtual HRESULT STDMETHODCALLTYPE CreateDateTime(DateTime value, IInspectable** result) = 0;
};

}  // namespace zorvek::winrt_abi
