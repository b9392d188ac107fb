ALTER TABLE emp ADD PRIMARY KEY (codemp);
CREATE INDEX I_emp_contrasenia ON emp (contrasenia);
CREATE INDEX I_emp_programador ON emp (Programador);
CREATE INDEX I_emp_activo ON emp (Activo);
