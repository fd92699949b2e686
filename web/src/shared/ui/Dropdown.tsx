import { useCallback, useLayoutEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Icon } from "./Icon";
import { useOutsidePress } from "./useOutsidePress";

export interface DropdownOption {
  value: string;
  label: string;
  description?: string;
  disabled?: boolean;
}

export interface DropdownProps {
  options: DropdownOption[];
  selectedValue: string | null;
  onSelect: (value: string) => void;
  placeholder?: string;
  disabled?: boolean;
  /** Runs each time the list opens, e.g. to re-read the devices. */
  onRefresh?: () => void;
  label?: string;
}

/** The part of the window an element's box can show in: its nearest clipping ancestor's box, else the window. */
function visibleArea(element: HTMLElement): { top: number; bottom: number } {
  for (let up = element.parentElement; up !== null; up = up.parentElement) {
    if (getComputedStyle(up).overflowY !== "visible") {
      const box = up.getBoundingClientRect();
      return { top: box.top, bottom: box.bottom };
    }
  }
  return { top: 0, bottom: window.innerHeight };
}

export function Dropdown({ options, selectedValue, onSelect, placeholder = "Select an option...", disabled = false, onRefresh, label }: DropdownProps) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLUListElement>(null);
  // Near the bottom of the page the list opens upward, where it has room, instead of under the footer.
  const [upward, setUpward] = useState(false);
  useLayoutEffect(() => {
    if (!open || root.current === null || list.current === null) return;
    const button = root.current.getBoundingClientRect();
    const area = visibleArea(root.current);
    const needed = list.current.getBoundingClientRect().height + parseFloat(getComputedStyle(list.current).marginTop);
    const below = area.bottom - button.bottom;
    setUpward(below < needed && button.top - area.top > below);
  }, [open, options.length]);
  const selected = options.find((option) => option.value === selectedValue);

  const close = useCallback(() => setOpen(false), []);
  useOutsidePress(root, open, close);

  const toggle = () => {
    if (disabled) {
      return;
    }
    if (!open) {
      onRefresh?.();
    }
    setOpen(!open);
  };

  return (
    <div className="dropdown" ref={root}>
      <button type="button" className="dropdown-button" aria-haspopup="listbox" aria-expanded={open} aria-label={label} disabled={disabled} onClick={toggle}>
        <span className="dropdown-value">{selected ? selected.label : placeholder}</span>
        <Icon name="chevron" size={14} />
      </button>
      {open ? (
        <ul ref={list} className="dropdown-list" role="listbox" data-side={upward ? "top" : "bottom"}>
          {options.length === 0 ? <li className="dropdown-empty">{t("common.noOptionsFound")}</li> : null}
          {options.map((option) => (
            <li key={option.value} role="option" aria-selected={option.value === selectedValue} aria-disabled={option.disabled}>
              <button
                type="button"
                disabled={option.disabled}
                onClick={() => {
                  onSelect(option.value);
                  setOpen(false);
                }}
              >
                <span>{option.label}</span>
                {option.description ? <small>{option.description}</small> : null}
              </button>
            </li>
          ))}
        </ul>
      ) : null}
    </div>
  );
}
