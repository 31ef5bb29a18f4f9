/*
 * Answers a request for a button window's accessible object with one that reports a push button.
 * AnswerButtonObjectRequest wraps the system's standard object for the window in a ButtonObject
 * and passes that to LresultFromObject. ButtonObject answers role, default action and pressing for
 * the button itself and forwards the other accessibility calls. The system functions are looked up
 * by name at run time, and the request is answered with 0 when one it needs is missing.
 */
#include "ui/accessible_button.h"

#include <oleacc.h>

#include <new>

#include "base/system_library-win32.h"

namespace kelvo {
namespace {

// Spelled out: some import libraries carry a wrong IID_IAccessible.
constexpr IID kAccessibleId = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
constexpr IID kDispatchId = {
    0x00020400, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID kUnknownId = {
    0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

using CreateStdObjectFunction = HRESULT(WINAPI*)(HWND, LONG, REFIID, void**);
using ResultFromObjectFunction = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
using AllocStringFunction = BSTR(WINAPI*)(const OLECHAR*);
using InitializeFunction = HRESULT(WINAPI*)(void*, DWORD);

// The DLL stays loaded: the objects handed out live in it.
template <class Function>
Function SystemFunction(const wchar_t* dll, const char* name) {
  // Null when the function is not found, so callers test the result before calling through it.
  return ExportedFunction<Function>(LoadSystemLibrary(dll), name);
}

// The type is tested first because lVal holds a child id only in a VT_I4 variant. Any other
// variant counts as not the button and goes to the standard object.
bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

// The standard object with the role and default action of a push button.
class ButtonObject final : public IAccessible {
 public:
  // Takes over the caller's reference to `standard` without an AddRef; the destructor gives it
  // back.
  ButtonObject(HWND button, IAccessible* standard) : button_(button), standard_(standard) {}

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (!object) return E_POINTER;
    // IAccessible derives from IDispatch and that from IUnknown, so one pointer serves all three
    // ids. Other ids are not passed to standard_, which would hand out itself and so lose the role
    // given here.
    if (IsEqualIID(id, kUnknownId) || IsEqualIID(id, kDispatchId) ||
        IsEqualIID(id, kAccessibleId)) {
      *object = static_cast<IAccessible*>(this);
      // By COM's rules the pointer handed out carries a reference that the receiver releases.
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ::InterlockedIncrement(&references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The decision rests on the value the decrement returned, not on a second read of references_:
    // once the count is lowered, another holder's Release may already have deleted the object.
    // Being a local, `left` can still be returned after the delete.
    LONG left = ::InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return left;
  }

  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    return standard_->GetTypeInfoCount(count);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
    return standard_->GetTypeInfo(index, locale, info);
  }
  // Goes to the same object as Invoke, since a DISPID has meaning only for the object that gave
  // it.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID id, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override {
    return standard_->GetIDsOfNames(id, names, count, locale, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID id, LCID locale, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                   UINT* argument_error) override {
    return standard_->Invoke(member, id, locale, flags, params, result, exception, argument_error);
  }

  // IAccessible: a push button of its own.
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (!IsSelf(child)) return standard_->get_accRole(child, role);
    role->vt = VT_I4;
    role->lVal = ROLE_SYSTEM_PUSHBUTTON;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    if (!IsSelf(child)) return standard_->get_accDefaultAction(child, action);
    // The caller frees the string with SysFreeString, so it must come from SysAllocString. A
    // function not found and a failed allocation both end as a null string and E_OUTOFMEMORY.
    auto alloc = SystemFunction<AllocStringFunction>(L"oleaut32.dll", "SysAllocString");
    *action = alloc ? alloc(L"Press") : nullptr;
    return *action ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    // Posted rather than sent: a click handler that opened a dialog would otherwise keep the
    // reader waiting inside this call. S_OK therefore comes back before the click is handled.
    if (!IsSelf(child)) return standard_->accDoDefaultAction(child);
    ::PostMessageW(button_, BM_CLICK, 0, 0);  // after the reader's call returns
    return S_OK;
  }

  // IAccessible: as the standard object has it.
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    // From here on arguments and results pass through unchanged, so the standard object judges the
    // child ids and its HRESULT reaches the reader as it is.
    return standard_->get_accParent(parent);
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
    return standard_->get_accChildCount(count);
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
    return standard_->get_accChild(child, object);
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    return standard_->get_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return standard_->get_accValue(child, value);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
    return standard_->get_accDescription(child, text);
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    return standard_->get_accState(child, state);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
    return standard_->get_accHelp(child, help);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
    return standard_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* keys) override {
    return standard_->get_accKeyboardShortcut(child, keys);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override {
    return standard_->get_accFocus(child);
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
    return standard_->get_accSelection(children);
  }
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
    return standard_->accSelect(flags, child);
  }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                        VARIANT child) override {
    return standard_->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
    return standard_->accNavigate(direction, start, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG left, LONG top, VARIANT* child) override {
    return standard_->accHitTest(left, top, child);
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
    return standard_->put_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    return standard_->put_accValue(child, value);
  }

 private:
  // Private, so that only Release can destroy the object; a ButtonObject on the stack would not
  // compile.
  ~ButtonObject() { standard_->Release(); }

  HWND button_;
  IAccessible* standard_;  // owned: one reference
  // Starts at one for the creator, which must Release it once the object has been handed on.
  LONG references_ = 1;
};

}  // namespace

LRESULT AnswerButtonObjectRequest(HWND button, WPARAM wparam, LPARAM lparam) {
  // Object ids are 32-bit and OBJID_CLIENT is -4. In a 64-bit process the id may arrive
  // zero-extended as 0x00000000FFFFFFFC, which differs from -4 until the cast drops the upper
  // half.
  if (static_cast<LONG>(lparam) != OBJID_CLIENT) return 0;
  // The object is handed to the reader through COM: the window's thread
  // is in a single-threaded apartment from the first request to the end.
  auto initialize = SystemFunction<InitializeFunction>(L"ole32.dll", "CoInitializeEx");
  // A thread already in a single-threaded apartment gets S_FALSE, which passes as success; one in
  // the multithreaded apartment gets a failure, and the request is answered with 0.
  if (!initialize || FAILED(initialize(nullptr, COINIT_APARTMENTTHREADED))) return 0;
  auto create = SystemFunction<CreateStdObjectFunction>(L"oleacc.dll", "CreateStdAccessibleObject");
  auto answer = SystemFunction<ResultFromObjectFunction>(L"oleacc.dll", "LresultFromObject");
  IAccessible* standard = nullptr;
  // The order matters: both pointers are tested before `create` is called through.
  if (!create || !answer ||
      FAILED(create(button, OBJID_CLIENT, kAccessibleId, reinterpret_cast<void**>(&standard))))
    return 0;
  auto* object = new (std::nothrow) ButtonObject(button, standard);
  // Without a ButtonObject to own it, the standard object's reference has to be released here.
  if (!object) {
    standard->Release();
    return 0;
  }
  // On failure the result is a negative HRESULT, turned into 0 below. The Release then drops the
  // last reference, which deletes the object and releases the standard one with it.
  LRESULT result = answer(kAccessibleId, wparam, object);  // holds its own reference
  object->Release();
  return result < 0 ? 0 : result;
}

}  // namespace kelvo
