import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../../assets/main.css";
import "../shared/i18n";
import { App } from "./App";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
